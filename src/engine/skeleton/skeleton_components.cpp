#include "engine/skeleton/skeleton_components.h"

#include <map>

#include "engine/core/scene_query.h"
#include "engine/core/time.h"
#include "engine/assets/asset_ref.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"

namespace engine {

namespace {

struct CacheEntry {
    std::weak_ptr<SkeletonData> asset;
    std::weak_ptr<skel::SkeletonData> model;
};
std::map<const SkeletonData*, CacheEntry>& Cache() {
    static std::map<const SkeletonData*, CacheEntry> cache;
    return cache;
}

}  // namespace

std::shared_ptr<skel::SkeletonData> SkeletonModelOf(const std::shared_ptr<SkeletonData>& asset) {
    if (!asset) return nullptr;
    auto& cache = Cache();
    std::erase_if(cache, [](const auto& kv) { return kv.second.asset.expired(); });
    auto it = cache.find(asset.get());
    if (it != cache.end() && it->second.asset.lock() == asset)
        if (auto model = it->second.model.lock()) return model;
    std::string error;
    auto model = skel::SkeletonData::Parse(asset->json(), &error);
    if (!model) {
        Log::Error("skeleton data " + asset->name() + ": " + error);
        return nullptr;
    }
    model->name = asset->name();
    // The model keeps its asset alive while skeletons use it.
    std::shared_ptr<skel::SkeletonData> held(model.get(), [model, asset](skel::SkeletonData*) {});
    cache[asset.get()] = {asset, held};
    return held;
}

int SkeletonUsers(const std::shared_ptr<SkeletonData>& asset) {
    if (!asset) return 0;
    auto it = Cache().find(asset.get());
    if (it == Cache().end() || it->second.asset.lock() != asset) return 0;
    auto model = it->second.model.lock();
    return model ? model->users() : 0;
}

void SkeletonRenderer::Initialize(bool overwrite) {
    if (skeleton_ && !overwrite) return;
    ClearState();
    auto model = SkeletonModelOf(skeletonDataAsset);
    if (!model) return;
    skeleton_ = std::make_unique<skel::Skeleton>(model);
    if (!initialSkinName.empty() && initialSkinName != "default" && !skeleton_->SetSkin(initialSkinName))
        Log::Warning("skeleton " + model->name + ": skin not found: " + initialSkinName);
    skeleton_->flipX = initialFlipX;
    skeleton_->flipY = initialFlipY;
    skeleton_->UpdateWorldTransform();
}

void SkeletonRenderer::ClearState() { skeleton_.reset(); }

void SkeletonAnimation::Initialize(bool overwrite) {
    if (skeleton_ && !overwrite) return;
    SkeletonRenderer::Initialize(overwrite);
    if (!skeleton_) return;
    state_ = std::make_unique<skel::AnimationState>(skeleton_->data());
    if (!AnimationName.empty() && state_->SetAnimation(0, AnimationName, loop)) UpdateSkeleton(0);
}

void SkeletonAnimation::ClearState() {
    state_.reset();
    SkeletonRenderer::ClearState();
}

void SkeletonAnimation::UpdateSkeleton(float delta) {
    if (!skeleton_ || !state_) return;
    state_->Update(delta * timeScale);
    if (!skeleton_ || !state_) return;  // a listener may have cleared it
    skeleton_->SetBonesToSetupPose();
    state_->Apply(*skeleton_);
    skeleton_->UpdateWorldTransform();
}

void RegisterSkeletonComponents() {
    TypeRegistry::Register<SkeletonRenderer>("SkeletonRenderer")
        .Field("skeletonDataAsset", &SkeletonRenderer::skeletonDataAsset)
        .Field("initialSkinName", &SkeletonRenderer::initialSkinName)
        .Field("initialFlipX", &SkeletonRenderer::initialFlipX)
        .Field("initialFlipY", &SkeletonRenderer::initialFlipY);
    TypeRegistry::Register<SkeletonAnimation, SkeletonRenderer>("SkeletonAnimation")
        .Field("AnimationName", &SkeletonAnimation::AnimationName)
        .Field("loop", &SkeletonAnimation::loop)
        .Field("timeScale", &SkeletonAnimation::timeScale);
    TypeRegistry::Register<SkeletonGraphic, SkeletonAnimation>("SkeletonGraphic");
}

int InstallSkeletons(Player& player) {
    return player.AddSystem(
        FramePhase::Skeletons,
        [] {
            const float dt = Time::deltaTime();
            for (SkeletonAnimation* s : FindObjectsOfType<SkeletonAnimation>()) s->UpdateSkeleton(dt);
        },
        "skeletons");
}

}  // namespace engine
