/*
 * Plays named animations and returns to an idle one when a non-looping action completes.
 * PlayAction records the name and loop flag and starts track 0; when the animation state reports a
 * completion, the handler compares it with that record and, on a match, calls PlayAction with
 * `idle`, looping. Ready and Hook run each frame and before each action, so the handler moves to a
 * rebuilt state through CompletionHook.
 */
#include "components/skeleton_anim/spine_animation.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace components {

using engine::SkeletonAnimation;
using engine::SkeletonGraphic;
namespace skel = engine::skel;

// ---- CompletionHook

bool CompletionHook::Follow(SkeletonAnimation* skeleton, const Handler& handler) {
    skel::AnimationState* state = skeleton ? skeleton->state() : nullptr;
    if (!state) return false;
    // The address alone proves nothing, since a new state may sit where a freed one was; the token
    // must be alive too. On this path the handler passed in is ignored and the registered one
    // stays.
    if (state == state_ && !alive_.expired()) return true;
    if (!alive_.expired() && state_) state_->RemoveListener(id_);  // the old state still exists
    // After this function returns, the listener's closure holds the only strong reference. When
    // the state frees its listeners, alive_ expires, which shows that state_ must no longer be
    // dereferenced. The value 0 is never read.
    auto alive = std::make_shared<int>(0);
    id_ = state->AddListener([alive, handler](skel::TrackEntry& e, skel::TrackEntry::EventType type, const skel::Event*) {
        if (type == skel::TrackEntry::EventType::Complete) handler(e);
    });
    state_ = state;
    alive_ = alive;
    return true;
}

// Can be called repeatedly, as OnDestroy and the destructor both do: after the first call state_
// is null and nothing is removed.
void CompletionHook::Remove() {
    if (state_ && !alive_.expired()) state_->RemoveListener(id_);
    state_ = nullptr;
    alive_.reset();
    id_ = -1;
}

namespace {

// A missing skeleton or missing data counts as having no idle animation and is logged as well.
// `warned` belongs to the calling component, so each component logs a name once.
bool HasIdle(SkeletonAnimation* s, const std::string& idle, std::vector<std::string>& warned, const std::string& who) {
    const auto& data = s && s->skeleton() ? s->skeleton()->data() : nullptr;
    if (data && data->FindAnimation(idle)) return true;
    if (std::find(warned.begin(), warned.end(), idle) == warned.end()) {
        warned.push_back(idle);
        engine::Log::Warning(who + ": the skeleton has no animation \"" + idle + "\" to return to");
    }
    return false;
}

}  // namespace

// ---- SpineAnimation

SkeletonAnimation* SpineAnimation::World() {
    if (!mSkeleton.get()) {
        // A SkeletonGraphic is also a SkeletonAnimation and has to be skipped here. The search
        // repeats while the reference is empty, so a skeleton added later is still found.
        for (auto* s : gameObject()->GetComponents<SkeletonAnimation>())
            if (!dynamic_cast<SkeletonGraphic*>(s)) {
                mSkeleton = s;
                break;
            }
    }
    return mSkeleton.get();
}

SkeletonGraphic* SpineAnimation::Ui() {
    if (!mSkeletonGraphic.get()) mSkeletonGraphic = gameObject()->GetComponent<SkeletonGraphic>();
    return mSkeletonGraphic.get();
}

bool SpineAnimation::Ready() {
    // The animation state owns this handler and may outlive the component. The weak reference
    // guards `this` without keeping the component alive.
    auto handler = [self = std::weak_ptr<engine::Object>(engine::Share<engine::Object>(this)), this](skel::TrackEntry& e) {
        if (auto p = self.lock(); p && !p->IsDestroyed()) OnComplete(e);
    };
    auto usable = [](SkeletonAnimation* s) { return s && s->state() && s->skeleton() && s->skeleton()->data(); };
    if (SkeletonAnimation* w = World(); usable(w) && worldHook_.Follow(w, handler)) inited = true;
    // Tried even when the world skeleton was hooked, so an object with both gets a handler on
    // each.
    if (SkeletonGraphic* g = Ui(); usable(g) && uiHook_.Follow(g, handler)) inited = true;
    // Stays true once set, even if the skeleton later goes away, so callers still test the
    // skeleton and state themselves.
    return inited;
}

void SpineAnimation::OnComplete(skel::TrackEntry& entry) {
    // Compares with the latest PlayAction, so the end of an animation with another name, such as
    // one layered by AddAction, does not trigger idle.
    if (mLoop || entry.animationName() != mAniName) return;
    SkeletonAnimation* s = World() ? static_cast<SkeletonAnimation*>(World()) : Ui();
    if (!HasIdle(s, idle, warnedIdle_, "SpineAnimation on " + gameObject()->name())) return;
    // Sets mLoop to true, so later completions of idle itself return early above.
    PlayAction(idle, true);
}

void SpineAnimation::PlayAction(const std::string& aniName, bool loop) {
    if (!Ready()) return;
    mAniName = aniName;
    mLoop = loop;
    if (SkeletonAnimation* w = World(); w && w->state()) {
        skel::TrackEntry* cur = w->state()->GetCurrent(0);
        // Repeating PlayAction("walk", true) leaves the running animation alone instead of
        // restarting it; changing the loop flag to false sets a new entry.
        const bool same = cur && cur->animation && cur->animationName() == aniName && cur->loop == loop;
        if (!same) {
            // An empty name clears the track instead of looking up an animation.
            if (aniName.empty()) w->state()->ClearTrack(0);
            else w->state()->SetAnimation(0, aniName, loop);
        }
        w->AnimationName = aniName;
        w->loop = loop;
    } else if (SkeletonGraphic* g = Ui(); g && g->state()) {
        g->state()->SetAnimation(0, aniName, loop);
    }
}

void SpineAnimation::AddAction(int index, const std::string& aniName) {
    if (!Ready()) return;
    if (index < 0 || index > kMaxTrack) {
        engine::Log::Warning("SpineAnimation.AddAction: track " + std::to_string(index) + " is outside 0.." +
                             std::to_string(kMaxTrack) + "; refused");
        return;
    }
    // Layers exist on the world skeleton only, and always loop. Track 0 is allowed and is the one
    // PlayAction uses: replacing its entry here does not update mAniName or mLoop.
    if (SkeletonAnimation* w = World(); w && w->state()) w->state()->SetAnimation(index, aniName, true);
}

void SpineAnimation::RemoveAction(int index) {
    if (!Ready()) return;
    if (index < 0 || index > kMaxTrack) {
        engine::Log::Warning("SpineAnimation.RemoveAction: track " + std::to_string(index) + " is outside 0.." +
                             std::to_string(kMaxTrack) + "; refused");
        return;
    }
    if (SkeletonAnimation* w = World(); w && w->state()) w->state()->SetEmptyAnimation(index, 0);
}

void SpineAnimation::UpdateSkin(const std::string& baseSkin, const std::vector<std::string>& skins) {
    if (!Ready()) return;
    SkeletonAnimation* s = World() ? static_cast<SkeletonAnimation*>(World()) : Ui();
    skel::Skeleton* skeleton = s ? s->skeleton() : nullptr;
    if (!skeleton || !skeleton->data()) return;
    const auto& data = *skeleton->data();
    skel::Skin base("character-base");
    auto add = [&](const std::string& name) {
        if (const skel::Skin* k = data.FindSkin(name)) base.AddSkin(*k);
        else engine::Log::Warning("SpineAnimation.UpdateSkin: the skeleton has no skin \"" + name + "\"; skipped");
    };
    // Base first, then the list in order. An unknown name, even the base, does not stop the rest.
    add(baseSkin);
    for (const auto& n : skins) add(n);
    // A new skin for each call, so the skins stored in the shared data are not modified.
    auto combined = std::make_shared<skel::Skin>("character-combined");
    combined->AddSkin(base);
    skeleton->SetSkin(std::move(combined));
    // Slots keep attachments of the previous skin until they are reset, so this has to follow
    // SetSkin.
    skeleton->SetSlotsToSetupPose();
}

// Done here because references such as ObjectRef can keep a destroyed component's memory, which
// delays the destructor.
void SpineAnimation::OnDestroy() {
    worldHook_.Remove();
    uiHook_.Remove();
}

// ---- SpineGraphAnimation

void SpineGraphAnimation::Hook() {
    if (!sg.get()) sg = gameObject()->GetComponent<SkeletonGraphic>();
    SkeletonGraphic* g = sg.get();
    if (!g) return;
    hook_.Follow(g, [self = std::weak_ptr<engine::Object>(engine::Share<engine::Object>(this)), this](skel::TrackEntry& e) {
        auto p = self.lock();
        // The lock must come first: mLoop and mAniName are members and may be read only while the
        // component exists.
        if (!p || p->IsDestroyed() || mLoop || e.animationName() != mAniName) return;
        if (!HasIdle(sg.get(), idle, warnedIdle_, "SpineGraphAnimation on " + gameObject()->name())) return;
        PlayAction(idle, true);
    });
}

// Hooks before starting, so the handler is in place for this action. Without a skeleton the name
// and flag are still recorded, but the action is not started later.
void SpineGraphAnimation::PlayAction(const std::string& aniName, bool loop) {
    Hook();
    mAniName = aniName;
    mLoop = loop;
    if (SkeletonGraphic* g = sg.get(); g && g->state()) g->state()->SetAnimation(0, aniName, loop);
}

}  // namespace components
