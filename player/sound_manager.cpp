#include "player/sound_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

void SoundManagerScript::start() {
  const engine::ContentStore& content = gameObject().scene().content();
  laugh = engine::Audio::loadClip(content, "laugh");
  pain = engine::Audio::loadClip(content, "pain");
  audioSrc = gameObject().getRef<engine::AudioSource>();
}

void SoundManagerScript::PlaySound(std::string_view clip) {
  const engine::AudioClip* chosen = nullptr;
  if (clip == "laugh") {
    chosen = &laugh;
  } else if (clip == "pain") {
    chosen = &pain;
  } else {
    return;
  }
  // The recorded source belongs to the scene of the manager that started last; once that
  // scene is gone the handle reads null until the next scene's manager records its own.
  if (engine::AudioSource* src = audioSrc.get()) src->playOneShot(*chosen);
}
