#include "engine/registration/register_all.h"

#include "engine/audio/audio_mixer.h"
#include "engine/core/type_registry.h"

namespace engine {

void RegisterEngineTypes() {
    RegisterCoreComponents();
    RegisterAudioComponents();
}

}  // namespace engine
