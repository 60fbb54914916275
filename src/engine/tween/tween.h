#pragma once
// The tweening package: values animated from their current state to an end value over a duration on
// an easing curve, driven by the frame loop (FramePhase::Tweens).
//
//   auto t = tween::DOMove(transform, {1, 2, 0}, 0.5f).SetEase(Ease::OutBack).SetLoops(2, LoopType::Yoyo);
//   t.OnComplete([] { ... });
//   tween::Sequence s = tween::Sequence::Create();
//   s.Append(a).Join(b).AppendInterval(0.2f).AppendCallback([] { ... });
//
// A Tween is a handle: a slot and its generation. Once the tween is killed (or completes with auto
// kill, the default) its slot may hold a later tween under another generation, and the old handle
// is simply inactive: every call on it does nothing, so killing a finished tween never stops another.
//
// Start values are read when the tween starts (after its delay); a relative tween's end value is an
// offset from there. A tween whose target (an engine object given as target) is destroyed is killed
// quietly at its next update. Tweens run on scaled game time unless SetUpdate(true).
//
// Main thread only. Callbacks may create, kill or change tweens; tweens created during an update
// first advance on the next one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/tween/ease.h"

namespace engine {
class Object;
class Player;
}  // namespace engine

namespace engine::tween {

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };

using Callback = std::function<void()>;

namespace detail {
struct TweenData;
}

class Tween {
public:
    Tween() = default;
    Tween(uint32_t slot, uint32_t generation) : slot_(slot), generation_(generation) {}

    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return generation_; }
    bool operator==(const Tween&) const = default;

    // ---- settings (chainable; most only take effect before the tween starts)
    Tween& SetEase(Ease ease);
    Tween& SetEase(int code);  // an unknown code: the default curve and a warning
    Tween& SetEase(EaseFunction curve);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: for ever
    Tween& SetRelative(bool relative = true);
    Tween& SetSnapping(bool snapping = true);  // values rounded to whole units
    Tween& SetSpeedBased(bool speedBased = true);  // the duration is a speed in units per second
    Tween& SetUpdate(bool independentUpdate);  // true: real time, independent of Time.timeScale
    Tween& SetAutoKill(bool autoKill);
    Tween& SetId(std::string id);
    Tween& SetTarget(const std::shared_ptr<Object>& target);
    Tween& SetTarget(const void* target);  // identity only, no destruction check

    Tween& OnStart(Callback fn);
    Tween& OnPlay(Callback fn);
    Tween& OnUpdate(Callback fn);
    Tween& OnStepComplete(Callback fn);
    Tween& OnComplete(Callback fn);
    Tween& OnKill(Callback fn);

    // ---- control
    void Kill(bool complete = false);
    void Complete();
    void Pause();
    void Play();
    void Restart(bool includeDelay = true);
    void Rewind(bool includeDelay = true);
    // Moves to `seconds` into the tween (loops included, delay excluded); paused unless andPlay.
    void Goto(float seconds, bool andPlay = false);

    // ---- state
    bool IsActive() const;   // not killed
    bool IsPlaying() const;  // active, not paused, not complete
    bool IsComplete() const;
    float Duration(bool includeLoops = true) const;
    float Elapsed(bool includeLoops = true) const;
    int CompletedLoops() const;
    const void* target() const;
    std::string id() const;

private:
    detail::TweenData* Data() const;
    uint32_t slot_ = UINT32_MAX;
    uint32_t generation_ = 0;
};

// A timeline of tweens, intervals and callbacks, itself a tween. The tweens it takes belong to it:
// they stop updating on their own and cannot be in another sequence.
class Sequence : public Tween {
public:
    Sequence() = default;
    static Sequence Create();
    // The handle as a sequence (its sequence calls do nothing unless it is one).
    static Sequence From(const Tween& t) { return Sequence(t); }

    Sequence& Append(const Tween& t);                 // at the current end
    Sequence& Join(const Tween& t);                   // at the start of the last appended one
    Sequence& Insert(float atSeconds, const Tween& t);
    Sequence& Prepend(const Tween& t);                // everything else moves back by its length
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(Callback fn);
    Sequence& InsertCallback(float atSeconds, Callback fn);

private:
    explicit Sequence(Tween t) : Tween(t) {}
};

// ---- creating tweens from getters and setters
template <class T>
using Getter = std::function<T()>;
template <class T>
using Setter = std::function<void(const T&)>;

}  // namespace engine::tween

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::tween {

Tween To(Getter<float> get, Setter<float> set, float end, float duration);
Tween To(Getter<glm::vec2> get, Setter<glm::vec2> set, glm::vec2 end, float duration);
Tween To(Getter<glm::vec3> get, Setter<glm::vec3> set, glm::vec3 end, float duration);
Tween To(Getter<glm::vec4> get, Setter<glm::vec4> set, glm::vec4 end, float duration);
// Euler angles in degrees: each axis turns the short way (at most 180 degrees) to the end.
Tween ToAngles(Getter<glm::vec3> get, Setter<glm::vec3> set, glm::vec3 end, float duration);
// Text typed out: the characters of `end` appear one by one over the start text; with richText,
// markup tags (<color=#f00>...</color>) appear whole and open ones are closed at the cut.
Tween ToText(Getter<std::string> get, Setter<std::string> set, std::string end, float duration,
             bool richText = true);
// A tween of nothing that lasts `duration` (for callbacks and delays).
Tween Interval(float duration);

// The text shown `fraction` (0..1) of the way from `start` to `end`.
std::string TextAt(const std::string& start, const std::string& end, float fraction, bool richText);

// ---- all tweens
class Tweens {
public:
    // Advances every playing tween: dt scaled game time, unscaledDt real time.
    static void Update(float dt, float unscaledDt);
    // Adds the update to the player's Tweens phase (from Time's deltas). Returns the system id.
    static int AttachTo(Player& player);

    // By target or id; the number of tweens affected.
    static int Kill(const void* target, bool complete = false);
    static int KillById(std::string_view id, bool complete = false);
    static int KillAll(bool complete = false);
    static int Pause(const void* target);
    static int PauseById(std::string_view id);
    static int PauseAll();
    static int Play(const void* target);
    static int PlayById(std::string_view id);
    static int PlayAll();
    static int Complete(const void* target);
    static int CompleteById(std::string_view id);
    static int RestartById(std::string_view id);
    static int RewindById(std::string_view id);
    static bool IsTweening(const void* target);

    static int ActiveCount();
    static int PlayingCount();
    // Kills everything quietly (no callbacks) and frees the storage (tests, shutdown).
    static void Reset();
};

}  // namespace engine::tween
