#pragma once
// Simple control of skeletal animations for the scripts: play an action on track 0 and, after a
// non-looping one, go back to `idle`, looping; layer actions on further tracks; dress the skeleton
// from several skins.
//
// SpineAnimation drives the world skeleton (a SkeletonAnimation that is not a SkeletonGraphic) on
// its object when there is one, else the UI skeleton (SkeletonGraphic); SpineGraphAnimation only
// the UI skeleton. The completion handler follows the skeleton's current animation state: when the
// state is rebuilt (a skeleton re-initialized with new data) it is registered on the new one, and
// it is removed when the component is destroyed. An `idle` the data lacks is logged (once per name)
// and nothing is played.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/script/object_ref.h"
#include "engine/core/component.h"
#include "engine/skeleton/skeleton_components.h"

namespace components {

// One registration of a completion handler on a skeleton's animation state.
class CompletionHook {
public:
    using Handler = std::function<void(engine::skel::TrackEntry&)>;
    // Registers on the skeleton's current state unless already registered there; false when the
    // skeleton has no state.
    bool Follow(engine::SkeletonAnimation* skeleton, const Handler& handler);
    void Remove();
    CompletionHook() = default;
    CompletionHook(const CompletionHook&) = delete;
    CompletionHook& operator=(const CompletionHook&) = delete;
    ~CompletionHook() { Remove(); }

private:
    engine::skel::AnimationState* state_ = nullptr;
    std::weak_ptr<void> alive_;  // expires with the state that holds the handler
    int id_ = -1;
};

class SpineAnimation : public engine::Behaviour {
public:
    static constexpr int kMaxTrack = 15;  // AddAction / RemoveAction take tracks 0..kMaxTrack

    std::string idle = "idle";
    ObjectRef<engine::SkeletonAnimation> mSkeleton;
    ObjectRef<engine::SkeletonGraphic> mSkeletonGraphic;
    bool mLoop = true;
    std::string mAniName;
    bool inited = false;

    SpineAnimation() = default;
    SpineAnimation(const SpineAnimation& o)
        : engine::Behaviour(o), idle(o.idle), mLoop(o.mLoop), mAniName(o.mAniName) {}

    // Ready once a skeleton with state and data exists (re-registers the handler on a new state).
    bool Ready();
    void PlayAction(const std::string& aniName, bool loop);
    void AddAction(int index, const std::string& aniName);
    void RemoveAction(int index);
    // Missing skin names are skipped with a warning.
    void UpdateSkin(const std::string& baseSkin, const std::vector<std::string>& skins);

    void Start() override { Ready(); }
    void Update() override { Ready(); }
    void OnDestroy() override;

private:
    engine::SkeletonAnimation* World();
    engine::SkeletonGraphic* Ui();
    void OnComplete(engine::skel::TrackEntry& entry);
    CompletionHook worldHook_, uiHook_;
    std::vector<std::string> warnedIdle_;
};

class SpineGraphAnimation : public engine::Behaviour {
public:
    std::string idle = "idle";
    ObjectRef<engine::SkeletonGraphic> sg;
    bool mLoop = true;
    std::string mAniName;

    SpineGraphAnimation() = default;
    SpineGraphAnimation(const SpineGraphAnimation& o)
        : engine::Behaviour(o), idle(o.idle), mLoop(o.mLoop), mAniName(o.mAniName) {}

    void PlayAction(const std::string& aniName, bool loop);
    void Start() override { Hook(); }
    void Update() override { Hook(); }
    void OnDestroy() override { hook_.Remove(); }

private:
    void Hook();
    CompletionHook hook_;
    std::vector<std::string> warnedIdle_;
};

}  // namespace components
