#pragma once
// SoundManagerScript: records the clips "pain" and "laugh" (from its scene's content) and the
// audio source of its own object at start; PlaySound(name) plays one of them once from
// anywhere, class-wide.
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"

class SoundManagerScript : public engine::Component {
 public:
  static inline engine::AudioClip laugh;
  static inline engine::AudioClip pain;

  /// Plays "laugh" or "pain" (exact, case-sensitive) once on the recorded source; any other
  /// name, or no live source, plays nothing and returns normally.
  static void PlaySound(std::string_view clip);

  void start() override;

 private:
  /// The source of the sound manager that started last; empty once its object is gone.
  static inline engine::Ref<engine::AudioSource> audioSrc;
};
