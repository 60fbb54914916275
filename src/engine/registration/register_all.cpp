#include "engine/registration/register_all.h"

#include "engine/core/type_registry.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_animation.h"

namespace engine {

void RegisterEngineTypes() {
    RegisterCoreComponents();
    tween::RegisterTweenComponents();
}

void AttachEngineSystems(Player& player) {
    tween::Tweens::AttachTo(player);
}

}  // namespace engine
