// Registration of the audio source under its content name, with its public field.
#include "engine/audio/audio.h"
#include "engine/core/registry.h"

namespace engine {

void registerAudioComponents(Registry& registry) {
  registry.add<AudioSource>("AudioSource")
      .doc("Plays sound clips once, mixed over what it already plays")
      .field("volume", &AudioSource::volume, "Volume 0..1");
}

}  // namespace engine
