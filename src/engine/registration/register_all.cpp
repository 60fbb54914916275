#include "engine/registration/register_all.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/type_registry.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_animation.h"

namespace engine {

void RegisterEngineTypes() {
    RegisterCoreComponents();
    tween::RegisterTweenComponents();
    RegisterAnimationComponents();
}

void AttachEngineSystems(Player& player) {
    tween::Tweens::AttachTo(player);
    Animation::AttachTo(player);
    Animator::AttachTo(player);
}

}  // namespace engine
