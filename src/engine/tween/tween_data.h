#pragma once
// Internals of the tweening package: the state of one tween, shared by tween.cpp and its value kinds.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace engine::tween::detail {

struct TweenData {
    virtual ~TweenData() = default;

    // Reads the start values (once, when the tween starts).
    virtual void Startup() {}
    // Shows the tween `position` seconds into loop `loopIndex` (0-based).
    virtual void ApplyAt(float position, int loopIndex) = 0;
    // A restart loop begins: a sequence rewinds its children.
    virtual void OnLoopRestart() {}
    // Killed: a sequence kills its children.
    virtual void OnKilled() {}
    // The speed-based duration from the value's change (called after Startup).
    virtual float SpeedBasedDuration(float speed) const { return speed > 0 ? duration : 0; }

    float EasedFraction(float position, int loopIndex) const;
    float TotalDuration() const { return loops < 0 ? -1 : duration * static_cast<float>(loops); }
    // Checked every update: no lock of the weak pointer (an atomic round trip) on the way.
    bool TargetGone() const {
        return hasTargetObject && (targetObject.expired() || static_cast<const Object*>(target)->IsDestroyed());
    }

    uint32_t slot = 0;
    uint32_t generation = 0;
    bool isSequence = false;

    // settings
    float duration = 0;
    float delay = 0;
    Ease ease = Ease::Unset;
    EaseFunction customEase;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool relative = false;
    bool snapping = false;
    bool speedBased = false;
    bool independentUpdate = false;
    bool autoKill = true;
    std::string id;
    const void* target = nullptr;
    std::weak_ptr<Object> targetObject;
    bool hasTargetObject = false;
    Callback onStart, onPlay, onUpdate, onStepComplete, onComplete, onKill;

    // state
    bool active = true;   // false once killed
    bool playing = true;
    bool started = false;  // start values read
    bool complete = false;
    bool inSequence = false;
    float delayElapsed = 0;
    float position = 0;  // seconds into the current loop
    int completedLoops = 0;
    float lastChildTime = -1;  // as a sequence's child: the last local time shown
};

// The live data of a handle; null when the handle is stale or empty.
TweenData* Find(uint32_t slot, uint32_t generation);
// Stores a new tween (starts playing at the next update).
Tween Add(std::unique_ptr<TweenData> data);
// Shows a sequence child at `time` seconds from its start (delay included).
void ChildGoto(TweenData& child, float time);
void RunCallback(const Callback& fn);

}  // namespace engine::tween::detail
