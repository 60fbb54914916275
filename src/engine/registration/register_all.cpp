#include "engine/registration/register_all.h"

#include "engine/audio/audio_mixer.h"
#include "engine/core/type_registry.h"
#include "engine/skeleton/skeleton_components.h"

namespace engine {

void RegisterEngineTypes() {
    RegisterCoreComponents();
    RegisterAudioComponents();
    RegisterSkeletonComponents();
}

}  // namespace engine
