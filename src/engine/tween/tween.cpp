/*
 * Runs tweens: a process-wide store owns their data, and a Tween handle carries a slot and a
 * generation that Find checks before use. Tweens::Update walks the top-level tweens; Advance
 * handles target and delay, Step moves through the loops, and ApplyAt writes the value. A sequence
 * is itself a tween whose ApplyAt places its children with ChildGoto, so children do not advance
 * on their own. Killing marks the data inactive; Sweep frees it when the outermost Update ends, so
 * code still on the call stack keeps a valid reference.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <type_traits>

#include <glm/geometric.hpp>

#include "engine/core/time.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/tween/tween_data.h"

namespace engine::tween {
namespace detail {
namespace {

struct Slot {
    // Held by pointer, so that growing the slot vector from a callback does not move data that
    // callers up the stack refer to.
    std::unique_ptr<TweenData> data;
    uint32_t generation = 1;
};

struct Store {
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> running;  // top-level tweens, in creation order
    std::vector<uint32_t> dead;     // killed, freed at the end of the next update
    int updating = 0;
};

Store& S() {
    static Store* s = new Store();  // lives for the process
    return *s;
}

void Free(uint32_t slot) {
    Slot& s = S().slots[slot];
    s.data.reset();
    // Handles with the old generation stop matching, even when the slot is used again. Generation
    // 0 is skipped on overflow, so a handle carrying 0 finds nothing.
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    S().freeSlots.push_back(slot);
}

void Sweep() {
    // Freed slots leave running in the same pass. If an entry stayed behind and Add reused its
    // slot, the new tween would be listed twice and advance twice per update. Children taken into
    // a sequence are dropped from the list here as well.
    Store& s = S();
    for (uint32_t slot : s.dead) Free(slot);
    s.dead.clear();
    std::erase_if(s.running, [&](uint32_t slot) {
        const TweenData* d = s.slots[slot].data.get();
        return d == nullptr || !d->active || d->inSequence;
    });
}

void KillQuietly(TweenData& d) {
    if (!d.active) return;
    // Cleared before OnKilled, so that a second kill returns at once and the slot enters dead only
    // once. A double entry would free the slot twice and hand it to two tweens.
    d.active = false;
    d.playing = false;
    S().dead.push_back(d.slot);
    d.OnKilled();
}

void Fire(TweenData& d, Callback TweenData::*which) {
    if (!d.active || !(d.*which)) return;
    Callback fn = d.*which;  // the callback may replace itself
    RunCallback(fn);
}

void KillWithCallback(TweenData& d) {
    if (!d.active) return;
    // Fire cannot be used for this one, as it skips inactive tweens. The callback runs when the
    // tween is already inactive, so a Kill from inside it does nothing.
    Callback fn = d.onKill;
    KillQuietly(d);
    RunCallback(fn);
}

void EnsureStarted(TweenData& d) {
    if (d.started) return;
    // Set before Startup and onStart, so that a call back into this tween from either does not
    // start it again.
    d.started = true;
    d.Startup();
    // Startup must come first because the size of the change is known only then. Until here
    // duration holds a speed: a change of 10 with duration 5 becomes 2 seconds.
    if (d.speedBased) d.duration = d.SpeedBasedDuration(d.duration);
    Fire(d, &TweenData::onStart);
}

void Finish(TweenData& d, bool stepCallback) {
    d.position = d.duration;
    // With 4 loops the count becomes 4 and the shown loop is index 3, so a yoyo tween ends where
    // it began.
    d.completedLoops = std::max(d.loops, 1);
    d.ApplyAt(d.duration, d.completedLoops - 1);
    d.complete = true;
    d.playing = false;
    Fire(d, &TweenData::onUpdate);
    if (stepCallback) Fire(d, &TweenData::onStepComplete);
    Fire(d, &TweenData::onComplete);
    // A child stays alive after finishing because its sequence may show it again in a later loop
    // or after a rewind. Each Fire above tests active, so a callback that kills the tween silences
    // the rest.
    if (d.active && d.autoKill && !d.inSequence) KillWithCallback(d);
}

// Moves a started tween to `newPosition` seconds into its current loop (past the end: into the next
// loops), with the loop and completion callbacks.
void Step(TweenData& d, float newPosition) {
    const float dur = d.duration;
    int guard = 0;
    auto finalLoop = [&] { return d.loops >= 0 && d.completedLoops >= std::max(d.loops, 1) - 1; };
    // With 3 loops of 1 s, position 0.8 and a step of 1.5 s, newPosition 2.3 loses two whole loops
    // and leaves 0.3 in loop index 2. The last loop is not consumed here but left to Finish, which
    // fires the completion callbacks.
    while (newPosition >= dur && !finalLoop()) {
        if (dur <= 0) newPosition = 0;  // an empty loop: one per update, never an endless loop
        else newPosition -= dur;
        // Showing the exact end first lets a sequence run the callbacks and children that lie
        // between the last position and the end.
        d.ApplyAt(dur, d.completedLoops);
        ++d.completedLoops;
        Fire(d, &TweenData::onStepComplete);
        if (!d.active || d.complete) return;
        if (d.loopType == LoopType::Restart) d.OnLoopRestart();
        if (dur <= 0) break;
        if (++guard >= 1000 && newPosition >= dur) {  // a huge jump: skip the whole loops between
            float skipped = std::floor(newPosition / dur);
            // The cap leaves the last loop for Finish. Skipped loops show no values and fire no
            // onStepComplete.
            if (d.loops >= 0) skipped = std::min(skipped, static_cast<float>(d.loops - 1 - d.completedLoops));
            d.completedLoops += static_cast<int>(skipped);
            newPosition -= skipped * dur;
        }
    }
    if (finalLoop() && newPosition >= dur) {
        Finish(d, true);
        return;
    }
    d.position = newPosition;
    d.ApplyAt(d.position, d.completedLoops);
    Fire(d, &TweenData::onUpdate);
}

void Advance(TweenData& d, float dt) {
    if (!d.active || !d.playing || d.complete) return;
    // A tween whose object is gone ends without onKill or any other callback.
    if (d.TargetGone()) {
        KillQuietly(d);
        return;
    }
    if (d.delayElapsed < d.delay) {
        d.delayElapsed += dt;
        if (d.delayElapsed < d.delay) return;
        // Time left over from the delay goes into the tween: delay 0.5, elapsed 0.4 and dt 0.3
        // leave 0.2 s.
        dt = d.delayElapsed - d.delay;
        d.delayElapsed = d.delay;
    }
    bool first = !d.started;
    EnsureStarted(d);
    if (first) Fire(d, &TweenData::onPlay);
    if (!d.active || !d.playing) return;
    Step(d, d.position + dt);
}

// Shows the tween at `time` seconds (loops included, delay excluded), completing it at the end.
void SetTime(TweenData& d, float time, bool fireCompletion) {
    EnsureStarted(d);
    if (!d.active) return;
    time = std::max(time, 0.0f);
    const float total = d.TotalDuration();
    // A negative total is taken as no end, so the time goes on to the loop calculation below.
    if (total >= 0 && time >= total) {
        if (fireCompletion) Finish(d, false);
        else {
            d.completedLoops = std::max(d.loops, 1);
            d.position = d.duration;
            d.complete = true;
            d.ApplyAt(d.duration, d.completedLoops - 1);
        }
        return;
    }
    d.complete = false;
    // 2.3 s in loops of 1 s is loop index 2 at 0.3 s. The loops jumped over fire no
    // onStepComplete.
    int loop = d.duration > 0 ? static_cast<int>(std::floor(time / d.duration)) : 0;
    d.completedLoops = loop;
    d.position = time - static_cast<float>(loop) * d.duration;
    if (d.loopType == LoopType::Restart && loop > 0) d.OnLoopRestart();
    d.ApplyAt(d.position, loop);
}

}  // namespace

float TweenData::EasedFraction(float pos, int loopIndex) const {
    // A zero duration counts as already at the end. In odd yoyo loops time is mirrored before
    // easing, so the way back retraces the way out: InQuad at 0.25 of such a loop uses t = 0.75
    // and gives 0.5625.
    float t = duration > 0 ? std::clamp(pos / duration, 0.0f, 1.0f) : 1.0f;
    if (loopType == LoopType::Yoyo && (loopIndex & 1)) t = 1 - t;
    if (customEase) return customEase(t);
    return Evaluate(ease, t);
}

TweenData* Find(uint32_t slot, uint32_t generation) {
    Store& s = S();
    if (slot >= s.slots.size()) return nullptr;
    Slot& sl = s.slots[slot];
    // Killed tweens keep their data until the next Sweep, so active is tested too.
    if (sl.generation != generation || !sl.data || !sl.data->active) return nullptr;
    return sl.data.get();
}

Tween Add(std::unique_ptr<TweenData> data) {
    Store& s = S();
    uint32_t slot;
    if (!s.freeSlots.empty()) {
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(s.slots.size());
        s.slots.emplace_back();
    }
    Slot& sl = s.slots[slot];
    data->slot = slot;
    data->generation = sl.generation;
    sl.data = std::move(data);
    // During an Update this entry lies beyond the count taken at its start, so a tween made in a
    // callback first moves in the next one.
    s.running.push_back(slot);
    return Tween(slot, sl.generation);
}

void RunCallback(const Callback& fn) {
    if (!fn) return;
    // An exception derived from std::exception is logged and goes no further, so the other tweens
    // still get their update.
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Exception(std::string("Tween callback: ") + e.what());
    }
}

void ChildGoto(TweenData& child, float time) {
    if (!child.active) return;
    if (time < 0 && !child.started) return;  // not reached yet
    if (child.TargetGone()) return;
    // time counts from the child's place in the sequence. Placed at 1 s with a delay of 0.5 s, at
    // sequence time 2 the child gets time 1 and shows 0.5 s. During its delay it is already
    // started and holds its start value.
    const float local = time - child.delay;
    const float total = std::max(child.TotalDuration(), 0.0f);
    const float shown = std::clamp(local, 0.0f, total);
    // Nothing is written when the shown time has not changed. A finished child thus leaves the
    // value alone while a later child of the same property runs.
    if (shown == child.lastChildTime && child.started) return;
    child.lastChildTime = shown;
    EnsureStarted(child);
    if (!child.active) return;
    if (shown >= total) {
        if (!child.complete) Finish(child, true);
        else child.ApplyAt(child.duration, std::max(child.loops, 1) - 1);
        return;
    }
    child.complete = false;
    int loop = child.duration > 0 ? static_cast<int>(std::floor(shown / child.duration)) : 0;
    // Several loops crossed in one jump fire this once.
    if (loop > child.completedLoops) Fire(child, &TweenData::onStepComplete);
    child.completedLoops = loop;
    child.position = shown - static_cast<float>(loop) * child.duration;
    child.ApplyAt(child.position, loop);
    Fire(child, &TweenData::onUpdate);
}

}  // namespace detail

using detail::TweenData;

// ---------------------------------------------------------------- handle

TweenData* Tween::Data() const {
    // Even a plain query such as IsActive goes through here and may end a tween whose target is
    // gone.
    TweenData* d = detail::Find(slot_, generation_);
    if (d && d->TargetGone()) {  // never touch a destroyed target, whatever the call
        detail::KillQuietly(*d);
        return nullptr;
    }
    return d;
}

// Each use is a whole setter body, return included. A handle without a live tween is skipped
// silently and the call chain goes on. A comma outside parentheses would split expr.
#define ECS_TWEEN_SET(expr)     \
    if (TweenData* d = Data()) { \
        expr;                   \
    }                           \
    return *this

// The custom curve must be cleared, since EasedFraction prefers it over ease.
Tween& Tween::SetEase(Ease ease) { ECS_TWEEN_SET(d->ease = ease; d->customEase = nullptr); }
Tween& Tween::SetEase(int code) { return SetEase(EaseFromCode(code)); }
Tween& Tween::SetEase(EaseFunction curve) { ECS_TWEEN_SET(d->customEase = std::move(curve)); }
Tween& Tween::SetDelay(float seconds) { ECS_TWEEN_SET(d->delay = std::max(seconds, 0.0f)); }
// Negative counts become -1, endless, and 0 becomes 1. A loop type outside the enum's range falls
// back to Restart.
Tween& Tween::SetLoops(int loops, LoopType type) {
    ECS_TWEEN_SET(d->loops = loops < 0 ? -1 : std::max(loops, 1);
                  d->loopType = (type >= LoopType::Restart && type <= LoopType::Incremental) ? type : LoopType::Restart);
}
// Ignored after the start, when Startup has already worked out the change from it. SetSpeedBased
// has the same limit, as duration is by then in seconds.
Tween& Tween::SetRelative(bool relative) { ECS_TWEEN_SET(if (!d->started) d->relative = relative); }
Tween& Tween::SetSnapping(bool snapping) { ECS_TWEEN_SET(d->snapping = snapping); }
Tween& Tween::SetSpeedBased(bool speedBased) { ECS_TWEEN_SET(if (!d->started) d->speedBased = speedBased); }
Tween& Tween::SetUpdate(bool independentUpdate) { ECS_TWEEN_SET(d->independentUpdate = independentUpdate); }
Tween& Tween::SetAutoKill(bool autoKill) { ECS_TWEEN_SET(d->autoKill = autoKill); }
Tween& Tween::SetId(std::string id) { ECS_TWEEN_SET(d->id = std::move(id)); }
Tween& Tween::SetTarget(const std::shared_ptr<Object>& target) {
    ECS_TWEEN_SET(d->target = target.get(); d->targetObject = target; d->hasTargetObject = target != nullptr);
}
// A bare address serves lookups only; the tween is not tied to an object's life.
Tween& Tween::SetTarget(const void* target) {
    ECS_TWEEN_SET(d->target = target; d->targetObject.reset(); d->hasTargetObject = false);
}
Tween& Tween::OnStart(Callback fn) { ECS_TWEEN_SET(d->onStart = std::move(fn)); }
Tween& Tween::OnPlay(Callback fn) { ECS_TWEEN_SET(d->onPlay = std::move(fn)); }
Tween& Tween::OnUpdate(Callback fn) { ECS_TWEEN_SET(d->onUpdate = std::move(fn)); }
Tween& Tween::OnStepComplete(Callback fn) { ECS_TWEEN_SET(d->onStepComplete = std::move(fn)); }
Tween& Tween::OnComplete(Callback fn) { ECS_TWEEN_SET(d->onComplete = std::move(fn)); }
Tween& Tween::OnKill(Callback fn) { ECS_TWEEN_SET(d->onKill = std::move(fn)); }
#undef ECS_TWEEN_SET

void Tween::Kill(bool complete) {
    TweenData* d = Data();
    if (!d || d->inSequence) return;
    if (complete) Complete();
    // Looked up again because Complete may have killed the tween already, through autoKill or a
    // callback.
    if ((d = Data())) detail::KillWithCallback(*d);
}

void Tween::Complete() {
    TweenData* d = Data();
    // An endless tween has no end to go to, so Kill with complete set just kills it.
    if (!d || d->inSequence || d->complete || d->loops < 0) return;
    d->delayElapsed = d->delay;
    detail::SetTime(*d, d->TotalDuration(), true);
}

void Tween::Pause() {
    if (TweenData* d = Data(); d && !d->inSequence) d->playing = false;
}

void Tween::Play() {
    TweenData* d = Data();
    if (!d || d->inSequence || d->playing || d->complete) return;
    d->playing = true;
    // Before the start it is Advance that fires onPlay, with the first step; firing here too would
    // report it twice.
    if (d->started) detail::Fire(*d, &TweenData::onPlay);
}

void Tween::Rewind(bool includeDelay) {
    TweenData* d = Data();
    if (!d || d->inSequence) return;
    d->playing = false;
    if (includeDelay) d->delayElapsed = 0;
    // Rewinding keeps started set, so the start value read the first time stays in use and onStart
    // does not fire again. A tween that has not started has written nothing to undo.
    if (d->started) {
        if (d->isSequence) d->OnLoopRestart();  // children back to their start, no callbacks
        else d->ApplyAt(0, 0);
    }
    d->position = 0;
    d->completedLoops = 0;
    d->complete = false;
}

void Tween::Restart(bool includeDelay) {
    Rewind(includeDelay);
    TweenData* d = Data();
    if (!d || d->inSequence) return;
    d->playing = true;
    if (d->started) detail::Fire(*d, &TweenData::onPlay);
}

void Tween::Goto(float seconds, bool andPlay) {
    TweenData* d = Data();
    if (!d || d->inSequence) return;
    d->delayElapsed = d->delay;
    // Going back first resets lastTime, so the jump runs forward from the start and the sequence's
    // callbacks up to the new time run again.
    if (d->isSequence && d->started) d->OnLoopRestart();
    detail::SetTime(*d, seconds, true);
    if ((d = Data()) && !d->complete) d->playing = andPlay;
}

bool Tween::IsActive() const { return Data() != nullptr; }
bool Tween::IsPlaying() const {
    const TweenData* d = Data();
    return d && d->playing && !d->complete;
}
bool Tween::IsComplete() const {
    const TweenData* d = Data();
    return d && d->complete;
}
float Tween::Duration(bool includeLoops) const {
    const TweenData* d = Data();
    if (!d) return 0;
    return includeLoops ? (d->loops < 0 ? INFINITY : d->TotalDuration()) : d->duration;
}
float Tween::Elapsed(bool includeLoops) const {
    const TweenData* d = Data();
    if (!d) return 0;
    if (!includeLoops) return d->position;
    // After the end the sum below would count the last loop twice: 3 loops of 2 s have position 2
    // and count 3, giving 8 instead of 6.
    if (d->complete) return d->TotalDuration();
    return d->position + static_cast<float>(d->completedLoops) * d->duration;
}
int Tween::CompletedLoops() const {
    const TweenData* d = Data();
    return d ? d->completedLoops : 0;
}
const void* Tween::target() const {
    const TweenData* d = Data();
    return d ? d->target : nullptr;
}
std::string Tween::id() const {
    const TweenData* d = Data();
    return d ? d->id : std::string();
}

// ---------------------------------------------------------------- sequences

namespace {

// A timeline of tweens and callbacks, driven as one tween. Items change only before it starts, so
// references into the vector hold while callbacks run.
struct SequenceData final : TweenData {
    struct Item {
        Tween child;   // none for a callback
        Callback callback;
        float at = 0;
    };
    std::vector<Item> items;
    float lastTime = -1;  // sequence time last shown

    static float Length(const TweenData& c) { return c.delay + std::max(c.TotalDuration(), 0.0f); }
    TweenData* Child(const Item& it) const {
        return detail::Find(it.child.slot(), it.child.generation());
    }
    void Recompute() {
        duration = 0;
        for (auto& it : items) {
            float end = it.at;
            if (TweenData* c = Child(it)) end += Length(*c);
            duration = std::max(duration, end);
        }
    }
    void ApplyAt(float pos, int loopIndex) override {
        const bool backHalf = loopType == LoopType::Yoyo && (loopIndex & 1);
        float t = backHalf ? duration - pos : pos;
        const bool forward = t >= lastTime;
        const float from = lastTime;
        lastTime = t;
        auto show = [&](Item& it) {
            if (it.callback) {
                // The span is open at the old time and closed at the new one: a callback at 1 runs
                // in the step from 0.9 to 1.0 and not again from 1.0 to 1.2. The way back excludes
                // the old time as well, so a callback at the very end does not run again at the
                // turn.
                if (forward && from < it.at && it.at <= t) detail::RunCallback(it.callback);
                else if (forward && it.at == 0 && from < 0 && t >= 0) detail::RunCallback(it.callback);
                // The backward half of a yoyo loop passes the callbacks again, the other way.
                else if (!forward && backHalf && t <= it.at && it.at < from) detail::RunCallback(it.callback);
                return;
            }
            // The time is negative before the item's place. ChildGoto leaves an unstarted child
            // alone then, so its start value is read only when it is reached.
            if (TweenData* c = Child(it)) detail::ChildGoto(*c, t - it.at);
        };
        // Items are shown in timeline order going forward and in reverse going back, so that the
        // earliest tween of a value wins at the start and the latest at the end.
        if (forward)
            for (size_t i = 0; i < items.size() && active; ++i) show(items[i]);
        else
            for (size_t i = items.size(); i-- > 0 && active;) show(items[i]);
    }
    void OnLoopRestart() override {
        if (lastTime < 0) return;
        // Backwards, so that where two children change one value, the one earlier in items writes
        // last and its start value stays.
        for (size_t i = items.size(); i-- > 0;)
            if (TweenData* c = Child(items[i]); c && c->started) {
                detail::ChildGoto(*c, 0);
                c->complete = false;
            }
        lastTime = -1;
    }
    void OnKilled() override {
        // The children end with the sequence, and their own onKill callbacks do not run.
        for (auto& it : items)
            if (TweenData* c = Child(it)) detail::KillQuietly(*c);
    }
};

SequenceData* SeqData(const Tween& t) {
    TweenData* d = detail::Find(t.slot(), t.generation());
    return d && d->isSequence ? static_cast<SequenceData*>(d) : nullptr;
}

// Takes a tween into a sequence; false (with a warning) when it cannot be.
bool Adopt(SequenceData& seq, const Tween& t) {
    if (seq.started) {
        Log::Warning("Sequence: cannot add to a sequence that has started");
        return false;
    }
    TweenData* c = detail::Find(t.slot(), t.generation());
    if (!c) {
        Log::Warning("Sequence: the tween to add is not active");
        return false;
    }
    if (c == &seq || c->inSequence || c->started) {
        Log::Warning("Sequence: the tween to add has started or belongs to a sequence");
        return false;
    }
    if (c->loops < 0) c->loops = 1;  // an endless tween would make the sequence endless
    // From here on Update and ForEach pass this tween by, and Kill, Pause, Play or Goto on its
    // handle do nothing; the sequence alone moves it.
    c->inSequence = true;
    c->playing = false;
    return true;
}

}  // namespace

Sequence Sequence::Create() {
    auto d = std::make_unique<SequenceData>();
    d->isSequence = true;
    d->ease = Ease::Linear;
    return Sequence(detail::Add(std::move(d)));
}

Sequence& Sequence::Insert(float at, const Tween& t) {
    SequenceData* s = SeqData(*this);
    if (!s || !Adopt(*s, t)) return *this;
    s->items.push_back({t, nullptr, std::max(at, 0.0f)});
    s->Recompute();
    return *this;
}

Sequence& Sequence::Append(const Tween& t) {
    SequenceData* s = SeqData(*this);
    return s ? Insert(s->duration, t) : *this;
}

Sequence& Sequence::Join(const Tween& t) {
    SequenceData* s = SeqData(*this);
    if (!s) return *this;
    float at = 0;
    // Finds the latest item that is a tween, passing over callbacks added since. With no tween
    // yet, the start is 0.
    for (auto it = s->items.rbegin(); it != s->items.rend(); ++it)
        if (!it->callback) {
            at = it->at;
            break;
        }
    return Insert(at, t);
}

Sequence& Sequence::Prepend(const Tween& t) {
    SequenceData* s = SeqData(*this);
    if (!s || !Adopt(*s, t)) return *this;
    // Measured after Adopt, which may have turned endless loops into one. Prepending 1.5 s to
    // items at 0 and 2 moves them to 1.5 and 3.5.
    float len = SequenceData::Length(*detail::Find(t.slot(), t.generation()));
    for (auto& it : s->items) it.at += len;
    s->items.insert(s->items.begin(), {t, nullptr, 0});
    s->Recompute();
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    // The gap has no item and lives only in duration: after a 2 s tween, an interval of 1 gives 3,
    // where the next Append lands.
    if (SequenceData* s = SeqData(*this); s && !s->started) s->duration += std::max(seconds, 0.0f);
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (SequenceData* s = SeqData(*this); s && !s->started) {
        seconds = std::max(seconds, 0.0f);
        for (auto& it : s->items) it.at += seconds;
        s->duration += seconds;
    }
    return *this;
}

Sequence& Sequence::AppendCallback(Callback fn) {
    SequenceData* s = SeqData(*this);
    return s ? InsertCallback(s->duration, std::move(fn)) : *this;
}

Sequence& Sequence::InsertCallback(float at, Callback fn) {
    if (SequenceData* s = SeqData(*this); s && !s->started && fn) {
        s->items.push_back({Tween(), std::move(fn), std::max(at, 0.0f)});
        // The sequence is stretched to reach the callback, or its time would not get there.
        s->duration = std::max(s->duration, std::max(at, 0.0f));
    }
    return *this;
}

// ---------------------------------------------------------------- values

namespace {

float Round(float v) { return std::round(v); }
template <glm::length_t N>
glm::vec<N, float> Round(glm::vec<N, float> v) {
    return glm::round(v);
}
float Magnitude(float v) { return std::fabs(v); }
template <glm::length_t N>
float Magnitude(glm::vec<N, float> v) {
    return glm::length(v);
}

template <class T>
struct ValueTweener final : TweenData {
    Getter<T> get;
    Setter<T> set;
    T start{}, end{}, change{};
    bool angles = false;  // T is Euler angles: each axis the short way round

    void Startup() override {
        // Read at the start and not at creation, so changes made to the property before then
        // count. A relative end is an offset: start 3 and end 10 lead to 13.
        start = get ? get() : T{};
        change = relative ? end : end - start;
        if constexpr (std::is_same_v<T, glm::vec3>)
            if (angles && !relative)
                for (int i = 0; i < 3; ++i) {
                    // From 350 to 10 the change of -340 passes fmod as it is, and +360 makes it
                    // 20. Relative angles skip this, so a relative 720 makes two full turns.
                    float c = std::fmod(change[i], 360.0f);
                    if (c > 180) c -= 360;
                    if (c < -180) c += 360;
                    change[i] = c;
                }
    }
    float SpeedBasedDuration(float speed) const override {
        // A vector's change is measured by its length: (3, 4, 0) at speed 5 takes 1 s.
        return speed > 0 ? Magnitude(change) / speed : 0;
    }
    void ApplyAt(float pos, int loopIndex) override {
        float e = EasedFraction(pos, loopIndex);
        T v = start + change * e;
        // Each loop begins where the one before ended: from 0 to 10 on a linear curve, halfway
        // through loop index 2, the value is 5 + 20 = 25.
        if (loopType == LoopType::Incremental) v += change * static_cast<float>(loopIndex);
        // Only the written value is rounded; the next step works from the unrounded start and
        // change, so no error builds up.
        if (snapping) v = Round(v);
        if (set) set(v);
    }
};

struct TextTweener final : TweenData {
    Getter<std::string> get;
    Setter<std::string> set;
    std::string start, end;
    bool richText = true;
    void Startup() override { start = get ? get() : std::string(); }
    void ApplyAt(float pos, int loopIndex) override {
        if (set) set(TextAt(start, end, EasedFraction(pos, loopIndex), richText));
    }
};

// Takes up time and writes nothing.
struct IntervalData final : TweenData {
    void ApplyAt(float, int) override {}
};

template <class T>
Tween MakeTo(Getter<T> get, Setter<T> set, T end, float duration) {
    auto d = std::make_unique<ValueTweener<T>>();
    d->get = std::move(get);
    d->set = std::move(set);
    d->end = end;
    d->duration = std::max(duration, 0.0f);
    return detail::Add(std::move(d));
}

// Length in bytes of the UTF-8 character starting at s[i].
size_t CharLen(const std::string& s, size_t i) {
    // The lead byte gives the length: 0xE2 >> 4 is 14, so 3 bytes. A byte that cannot lead counts
    // as 1, so scanning moves on, and a character cut off by the end of the string stops there.
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    return std::min(n, s.size() - i);
}

// A markup tag at s[i] ("<b>", "</color>", "<size=20>"): its length, or 0.
size_t TagLen(const std::string& s, size_t i) {
    if (s[i] != '<') return 0;
    size_t close = s.find('>', i + 1);
    if (close == std::string::npos || close == i + 1) return 0;
    // In "<<b>" the first '<' meets another before the '>', so it is plain text and only "<b>" is
    // a tag.
    size_t open = s.find('<', i + 1);
    if (open != std::string::npos && open < close) return 0;
    return close - i + 1;
}

std::string TagName(const std::string& tag) {
    // "<color=red>" gives "color" and "</b>" gives "b". The tag must end in '>', as those measured
    // by TagLen do, so that a stop is found.
    size_t b = tag[1] == '/' ? 2 : 1;
    size_t e = tag.find_first_of("=> ", b);
    return tag.substr(b, e - b);
}

size_t VisibleCount(const std::string& s, bool richText) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        // Tags do not count: "<b>ab</b>c" gives 3. TextAt has to walk the text in the same way, or
        // its count would not match this total.
        if (size_t t = richText ? TagLen(s, i) : 0) {
            i += t;
            continue;
        }
        i += CharLen(s, i);
        ++n;
    }
    return n;
}

}  // namespace

Tween To(Getter<float> get, Setter<float> set, float end, float duration) {
    return MakeTo<float>(std::move(get), std::move(set), end, duration);
}
Tween To(Getter<glm::vec2> get, Setter<glm::vec2> set, glm::vec2 end, float duration) {
    return MakeTo<glm::vec2>(std::move(get), std::move(set), end, duration);
}
Tween To(Getter<glm::vec3> get, Setter<glm::vec3> set, glm::vec3 end, float duration) {
    return MakeTo<glm::vec3>(std::move(get), std::move(set), end, duration);
}
Tween To(Getter<glm::vec4> get, Setter<glm::vec4> set, glm::vec4 end, float duration) {
    return MakeTo<glm::vec4>(std::move(get), std::move(set), end, duration);
}

Tween ToAngles(Getter<glm::vec3> get, Setter<glm::vec3> set, glm::vec3 end, float duration) {
    auto d = std::make_unique<ValueTweener<glm::vec3>>();
    d->get = std::move(get);
    d->set = std::move(set);
    d->end = end;
    d->angles = true;
    d->duration = std::max(duration, 0.0f);
    return detail::Add(std::move(d));
}

Tween ToText(Getter<std::string> get, Setter<std::string> set, std::string end, float duration, bool richText) {
    auto d = std::make_unique<TextTweener>();
    d->get = std::move(get);
    d->set = std::move(set);
    d->end = std::move(end);
    d->richText = richText;
    d->duration = std::max(duration, 0.0f);
    d->ease = Ease::Linear;
    return detail::Add(std::move(d));
}

Tween Interval(float duration) {
    auto d = std::make_unique<IntervalData>();
    d->duration = std::max(duration, 0.0f);
    return detail::Add(std::move(d));
}

std::string TextAt(const std::string& start, const std::string& end, float fraction, bool richText) {
    const size_t total = VisibleCount(end, richText);
    // Clamped because Back and Elastic curves leave 0..1. Rounded to the nearest: 0.25 of 10
    // characters is 2.5 and shows 3.
    const size_t shown = static_cast<size_t>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(total)));
    std::string out;
    std::vector<std::string> open;
    size_t count = 0, i = 0;
    while (i < end.size()) {
        if (size_t t = richText ? TagLen(end, i) : 0) {
            std::string tag = end.substr(i, t);
            if (tag[1] == '/') {
                // A closing tag that does not match the innermost open one is copied but leaves
                // the stack as it is.
                if (!open.empty() && open.back() == TagName(tag)) open.pop_back();
            } else if (tag[t - 2] != '/') {
                open.push_back(TagName(tag));
            }
            out += tag;
            i += t;
            continue;
        }
        // Tested after the tags, so a closing tag right behind the last shown character is still
        // copied.
        if (count == shown) break;
        size_t n = CharLen(end, i);
        out.append(end, i, n);
        i += n;
        ++count;
    }
    // Tags left open by the cut are closed here, innermost first. With "<b>ab</b>c" typed over
    // "xyz" and 1 character shown, the result is "<b>a</b>yz".
    for (auto it = open.rbegin(); it != open.rend(); ++it) out += "</" + *it + ">";
    // The rest of the start text shows through after the typed part.
    size_t skip = 0, j = 0;
    while (j < start.size() && skip < shown) {
        j += CharLen(start, j);
        ++skip;
    }
    if (skip == shown && j < start.size()) out.append(start, j, std::string::npos);
    return out;
}

// ---------------------------------------------------------------- all tweens

namespace {

template <class Pred, class Act>
int ForEach(Pred pred, Act act) {
    detail::Store& s = detail::S();
    // Handles are collected before anything acts, because act can run callbacks that add tweens
    // and make running grow. One hit may also kill another, so each is looked up again. The result
    // counts the tweens acted on, whether or not they changed.
    std::vector<Tween> hits;
    for (uint32_t slot : s.running) {
        TweenData* d = s.slots[slot].data.get();
        if (d && d->active && !d->inSequence && pred(*d)) hits.emplace_back(d->slot, d->generation);
    }
    int n = 0;
    for (Tween& t : hits)
        if (t.IsActive()) {
            act(t);
            ++n;
        }
    return n;
}

auto ByTarget(const void* target) {
    // Null matches nothing, so a null target does not hit the tweens that have none.
    return [target](const TweenData& d) { return target != nullptr && d.target == target; };
}
auto ById(std::string_view id) {
    return [id](const TweenData& d) { return d.id == id; };
}
bool Any(const TweenData&) { return true; }

}  // namespace

void Tweens::Update(float dt, float unscaledDt) {
    detail::Store& s = detail::S();
    ++s.updating;
    const size_t n = s.running.size();
    // Walked by index, since callbacks may add tweens and reallocate the list. Sweep waits for the
    // outermost Update, even when a callback calls Update itself.
    for (size_t i = 0; i < n; ++i) {
        TweenData* d = s.slots[s.running[i]].data.get();
        if (d && !d->inSequence) detail::Advance(*d, d->independentUpdate ? unscaledDt : dt);
    }
    --s.updating;
    if (s.updating == 0) detail::Sweep();
}

int Tweens::AttachTo(Player& player) {
    return player.AddSystem(
        FramePhase::Tweens, [] { Update(Time::deltaTime(), Time::unscaledDeltaTime()); }, "tweens");
}

int Tweens::Kill(const void* target, bool complete) {
    return ForEach(ByTarget(target), [complete](Tween& t) { t.Kill(complete); });
}
int Tweens::KillById(std::string_view id, bool complete) {
    return ForEach(ById(id), [complete](Tween& t) { t.Kill(complete); });
}
int Tweens::KillAll(bool complete) {
    return ForEach(Any, [complete](Tween& t) { t.Kill(complete); });
}
int Tweens::Pause(const void* target) { return ForEach(ByTarget(target), [](Tween& t) { t.Pause(); }); }
int Tweens::PauseById(std::string_view id) { return ForEach(ById(id), [](Tween& t) { t.Pause(); }); }
int Tweens::PauseAll() { return ForEach(Any, [](Tween& t) { t.Pause(); }); }
int Tweens::Play(const void* target) { return ForEach(ByTarget(target), [](Tween& t) { t.Play(); }); }
int Tweens::PlayById(std::string_view id) { return ForEach(ById(id), [](Tween& t) { t.Play(); }); }
int Tweens::PlayAll() { return ForEach(Any, [](Tween& t) { t.Play(); }); }
int Tweens::Complete(const void* target) { return ForEach(ByTarget(target), [](Tween& t) { t.Complete(); }); }
int Tweens::CompleteById(std::string_view id) { return ForEach(ById(id), [](Tween& t) { t.Complete(); }); }
int Tweens::RestartById(std::string_view id) { return ForEach(ById(id), [](Tween& t) { t.Restart(); }); }
int Tweens::RewindById(std::string_view id) { return ForEach(ById(id), [](Tween& t) { t.Rewind(); }); }
bool Tweens::IsTweening(const void* target) {
    return ForEach([target](const TweenData& d) { return d.target == target && d.playing && !d.complete; },
                   [](Tween&) {}) > 0;
}

int Tweens::ActiveCount() {
    return ForEach(Any, [](Tween&) {});
}
int Tweens::PlayingCount() {
    return ForEach([](const TweenData& d) { return d.playing && !d.complete; }, [](Tween&) {});
}

void Tweens::Reset() {
    detail::Store& s = detail::S();
    // All are made inactive before the first is freed, so a destructor of something a callback
    // captured finds no live tween. No onKill fires.
    for (auto& sl : s.slots)
        if (sl.data) sl.data->active = false;
    // Slots without data are in the free list already and must not enter it twice.
    for (uint32_t i = 0; i < s.slots.size(); ++i)
        if (s.slots[i].data) detail::Free(i);
    s.running.clear();
    s.dead.clear();
}

}  // namespace engine::tween
