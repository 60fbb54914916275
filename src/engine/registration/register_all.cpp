#include "engine/registration/register_all.h"

#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/type_registry.h"
#include "engine/module/module.h"
#include "engine/net/web_request.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_animation.h"

namespace engine {

namespace {

class CoreModule final : public Module {
public:
    std::string_view Name() const override { return "core"; }
    void RegisterTypes() override { RegisterCoreComponents(); }
};

class NetModule final : public Module {
public:
    std::string_view Name() const override { return "net"; }
    void InstallSystems(Player& player) override { WebRequests::AttachTo(player); }
};

class AssetsModule final : public Module {
public:
    std::string_view Name() const override { return "assets"; }
    void InstallSystems(Player& player) override { AsyncOperations::AttachTo(player); }
};

class TweenModule final : public Module {
public:
    std::string_view Name() const override { return "tween"; }
    void RegisterTypes() override { tween::RegisterTweenComponents(); }
    void InstallSystems(Player& player) override { tween::Tweens::AttachTo(player); }
    // The tweens of the run hold callbacks into its objects and scripts.
    void OnRunEnd() override { tween::Tweens::Reset(); }
};

class AnimationModule final : public Module {
public:
    std::string_view Name() const override { return "animation"; }
    void RegisterTypes() override { RegisterAnimationComponents(); }
    void RegisterAssetKinds() override { RegisterAnimationKinds(); }
    void InstallSystems(Player& player) override {
        Animation::AttachTo(player);
        Animator::AttachTo(player);
    }
};

}  // namespace

void AddEngineModules(ModuleList& list) {
    list.Add<CoreModule>();
    list.Add<NetModule>();
    list.Add<AssetsModule>();
    list.Add<TweenModule>();
    list.Add<AnimationModule>();
}

void RegisterEngineTypes() {
    ModuleList list;
    AddEngineModules(list);
    for (auto& m : list.modules()) m->RegisterTypes();
}

void RegisterEngineAssetKinds() {
    ModuleList list;
    AddEngineModules(list);
    for (auto& m : list.modules()) m->RegisterAssetKinds();
}

}  // namespace engine
