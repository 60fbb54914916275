#pragma once
// The skeleton components: SkeletonRenderer (a skeleton posed from a SkeletonData asset),
// SkeletonAnimation (the world skeleton: adds an AnimationState) and SkeletonGraphic (the same,
// drawn in the canvas). InstallSkeletons adds the Skeletons-phase system that advances every active
// SkeletonAnimation by the frame's game time times its timeScale, applies its state and updates
// its world transforms.
//
// Data assets are parsed once and shared (SkeletonModelOf); SkeletonUsers tells how many skeletons
// use an asset, so a loader unloads it only at 0.
#include <memory>
#include <string>

#include "engine/assets/skeleton_data.h"
#include "engine/core/component.h"
#include "engine/skeleton/skeleton.h"

namespace engine {

class Player;

// The parsed model of an asset (shared while anything holds it); null and a logged error naming the
// asset when its JSON is not a usable skeleton.
std::shared_ptr<skel::SkeletonData> SkeletonModelOf(const std::shared_ptr<SkeletonData>& asset);
int SkeletonUsers(const std::shared_ptr<SkeletonData>& asset);

class SkeletonRenderer : public Behaviour {
public:
    std::shared_ptr<SkeletonData> skeletonDataAsset;
    std::string initialSkinName;
    bool initialFlipX = false, initialFlipY = false;

    skel::Skeleton* skeleton() const { return skeleton_.get(); }
    bool valid() const { return skeleton_ != nullptr; }
    // Builds the skeleton from skeletonDataAsset; with overwrite, again even when one exists.
    virtual void Initialize(bool overwrite);
    // Drops the skeleton (and the asset's use count).
    virtual void ClearState();

    std::string_view TypeName() const override { return "SkeletonRenderer"; }
    void Awake() override { Initialize(false); }
    void OnDestroy() override { ClearState(); }

protected:
    std::unique_ptr<skel::Skeleton> skeleton_;
};

class SkeletonAnimation : public SkeletonRenderer {
public:
    std::string AnimationName;
    bool loop = false;
    float timeScale = 1;

    skel::AnimationState* state() const { return state_.get(); }
    void Initialize(bool overwrite) override;
    void ClearState() override;
    // The frame's work: the state moved by delta * timeScale, applied, world transforms updated.
    void UpdateSkeleton(float delta);

    std::string_view TypeName() const override { return "SkeletonAnimation"; }

protected:
    std::unique_ptr<skel::AnimationState> state_;
};

class SkeletonGraphic : public SkeletonAnimation {
public:
    std::string_view TypeName() const override { return "SkeletonGraphic"; }
};

void RegisterSkeletonComponents();
int InstallSkeletons(Player& player);

}  // namespace engine
