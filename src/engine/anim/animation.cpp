/*
 * Plays named clips on an object by keeping one state per clip with its own time, speed and
 * weight. Play, CrossFade and Stop change the states and the queue; Advance, which UpdateAll calls
 * on active components, moves weights and times, fires events, applies the pose, then stops
 * finished states and starts a queued clip. Apply sums the weighted curves of the running states
 * in cached per-property channels and writes each touched property once. Those channels must be
 * back at zero when Apply ends, because the next call relies on it.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/anim/property_binding.h"
#include "engine/assets/asset_ref.h"
#include "engine/core/game_object.h"
#include "engine/core/messages.h"
#include "engine/core/scene_query.h"
#include "engine/core/time.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/core/visibility.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"

namespace engine {

// The copy shares the clips but gets its own states, at time 0, weight 0 and not enabled, so
// nothing is playing on it. The queue and the channels are not copied: channels are bound to the
// other component's object and are bound afresh on first use. Copying loaded_ keeps Awake from
// loading the clips a second time.
Animation::Animation(const Animation& other)
    : Behaviour(other),
      clips(other.clips),
      animations(other.animations),
      clip(other.clip),
      playAutomatically(other.playAutomatically),
      wrapMode(other.wrapMode),
      cullingType(other.cullingType),
      loaded_(other.loaded_) {
    for (const auto& s : other.states_) {
        auto copy = std::make_shared<AnimationState>();
        copy->name = s->name;
        copy->clip = s->clip;
        copy->wrapMode = s->wrapMode;
        copy->speed = s->speed;
        states_.push_back(std::move(copy));
    }
}

Animation::~Animation() = default;

void Animation::AddClip(std::shared_ptr<AnimationClip> c, const std::string& name) {
    if (!c) return;
    // A known name keeps its state, with time, weight and pointers to it intact, and only swaps
    // the clip. This keeps state names unique, which the lookups by name rely on.
    if (AnimationState* s = State(name)) {
        s->clip = std::move(c);
        return;
    }
    auto s = std::make_shared<AnimationState>();
    s->name = name;
    s->clip = std::move(c);
    states_.push_back(std::move(s));
}

void Animation::RemoveClip(const std::string& name) {
    std::erase_if(states_, [&](const auto& s) { return s->name == name; });
}

std::vector<AnimationState*> Animation::States() {
    std::vector<AnimationState*> out;
    for (auto& s : states_) out.push_back(s.get());
    return out;
}

AnimationState* Animation::State(std::string_view name) {
    for (auto& s : states_)
        if (s->name == name) return s.get();
    return nullptr;
}

std::shared_ptr<AnimationState> Animation::StateShared(std::string_view name) {
    for (auto& s : states_)
        if (s->name == name) return s;
    return nullptr;
}

std::vector<std::shared_ptr<AnimationClip>> Animation::Clips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (auto& s : states_) out.push_back(s->clip);
    return out;
}

// Falls back to the first state's clip when `clip` names no state, and to null when there are no
// states.
std::shared_ptr<AnimationClip> Animation::defaultClip() const {
    for (auto& s : states_)
        if (s->name == clip) return s->clip;
    return states_.empty() ? nullptr : states_.front()->clip;
}

// The first setting that is not Default wins, in the order state, clip, component. The result can
// still be Default, which Advance treats like Once.
WrapMode Animation::EffectiveWrap(const AnimationState& s) const {
    if (s.wrapMode != WrapMode::Default) return s.wrapMode;
    if (s.clip && s.clip->wrapMode != WrapMode::Default) return s.clip->wrapMode;
    return static_cast<WrapMode>(wrapMode);
}

bool Animation::Play(const std::string& name) {
    // An empty name means `clip`, or the first state if `clip` is empty too. Unlike defaultClip, a
    // `clip` that matches no state is not replaced by the first one and ends in the warning below.
    std::string n = name.empty() ? (clip.empty() && !states_.empty() ? states_.front()->name : clip) : name;
    AnimationState* target = State(n);
    if (!target) {
        Log::Warning("Animation on " + (gameObject() ? gameObject()->name() : std::string("?")) + ": no clip \"" + n + "\"");
        return false;
    }
    for (auto& s : states_)
        if (s.get() != target) {
            s->enabled = false;
            s->weight = 0;
            s->fading = false;
            s->time = 0;
        }
    // Only a state that was not running is rewound, so calling Play every frame does not hold the
    // clip at its first frame.
    if (!target->enabled) {
        target->time = 0;
        target->eventsFromStart = true;
    }
    target->enabled = true;
    target->weight = 1;
    target->fading = false;
    return true;
}

// A queued name waits until no state is enabled. A looping clip never ends by itself, so the queue
// then moves only after something else stops that clip.
bool Animation::PlayQueued(const std::string& name) {
    if (!State(name)) return false;
    if (!isPlaying()) return Play(name);
    queue_.push_back(name);
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength) {
    AnimationState* target = State(name);
    if (!target) {
        Play(name);  // logs
        return;
    }
    if (fadeLength <= 0) {
        Play(name);
        return;
    }
    for (auto& s : states_) {
        // States that are not enabled are skipped, since they have no weight to fade out.
        if (s.get() == target || !s->enabled) continue;
        s->fading = true;
        s->fadeTarget = 0;
        // The speed covers the full range from 1 to 0 in fadeLength seconds: with 0.5 it is 2 per
        // second, so a step of 0.1 s moves the weight by 0.2.
        s->fadeSpeed = 1 / fadeLength;
        s->stopWhenFaded = true;
    }
    // A target that is already running, perhaps halfway through fading out, keeps its time and
    // weight and fades up from there.
    if (!target->enabled) {
        target->enabled = true;
        target->time = 0;
        target->weight = 0;
        target->eventsFromStart = true;
    }
    target->fading = true;
    target->fadeTarget = 1;
    target->fadeSpeed = 1 / fadeLength;
    // Clears the flag left by an earlier fade-out of the same state.
    target->stopWhenFaded = false;
}

void Animation::Stop() {
    for (auto& s : states_) {
        s->enabled = false;
        s->time = 0;
        s->weight = 0;
        s->fading = false;
    }
    queue_.clear();
}

void Animation::Stop(const std::string& name) {
    if (AnimationState* s = State(name)) {
        s->enabled = false;
        s->time = 0;
        s->weight = 0;
        s->fading = false;
    }
}

void Animation::Rewind() {
    for (auto& s : states_) {
        s->time = 0;
        s->eventsFromStart = true;
    }
}

void Animation::Rewind(const std::string& name) {
    if (AnimationState* s = State(name)) {
        s->time = 0;
        s->eventsFromStart = true;
    }
}

void Animation::Sample() { Apply(); }

bool Animation::isPlaying() const {
    for (auto& s : states_)
        if (s->enabled) return true;
    return false;
}

bool Animation::IsPlaying(std::string_view name) const {
    for (auto& s : states_)
        if (s->name == name) return s->enabled;
    return false;
}

void Animation::LoadClips() {
    if (loaded_) return;
    loaded_ = true;
    // AddClip replaces by name, so on equal names a later path wins over an earlier one, and an
    // entry of `animations` wins over both.
    for (const std::string& path : clips)
        if (auto c = LoadClipResource(path)) AddClip(c, c->name());
    for (const auto& c : animations)
        if (c) AddClip(c, c->name());
}

void Animation::Awake() { LoadClips(); }

void Animation::Start() {
    // The isPlaying test leaves a clip alone that was started before Start ran.
    if (playAutomatically && !states_.empty() && !isPlaying()) Play();
}

void Animation::FireEvents(AnimationState& s, float from, float to, bool inclusive) {
    if (!s.clip || s.clip->events.empty()) return;
    GameObject* go = gameObject();
    for (const AnimationEvent& e : EventsBetween(*s.clip, EffectiveWrap(s), from, to, inclusive)) {
        if (!IsAlive(go) || !isActiveAndEnabled()) return;  // a receiver may destroy or disable it
        Messages::Send(go, e.functionName, e.Argument());
    }
}

void Animation::Advance(float dt) {
    // Runs by index and reads the size each time, because an event receiver may add or remove
    // clips during FireEvents; iterators into states_ would then be invalid.
    for (size_t i = 0; i < states_.size(); ++i) {
        AnimationState& s = *states_[i];
        if (!s.enabled) continue;
        if (s.fading) {
            float step = s.fadeSpeed * dt;
            if (s.weight < s.fadeTarget) s.weight = std::min(s.fadeTarget, s.weight + step);
            else s.weight = std::max(s.fadeTarget, s.weight - step);
            // The exact comparison works because min and max above return fadeTarget itself once
            // the step reaches or passes it.
            if (s.weight == s.fadeTarget) {
                s.fading = false;
                if (s.stopWhenFaded && s.weight <= 0) {
                    s.enabled = false;
                    s.time = 0;
                    // A state that has faded out neither advances nor fires events in this step.
                    continue;
                }
            }
        }
        const float from = s.time;
        s.time += dt * s.speed;
        const bool inclusive = s.eventsFromStart;
        s.eventsFromStart = false;
        // Events fire only when time runs forward. The state is not used after this call, since a
        // receiver may have removed it.
        if (s.speed >= 0) FireEvents(s, from, s.time, inclusive);
        if (i >= states_.size()) break;  // a receiver removed clips
    }
    // Decided after the events, whose receivers may have destroyed the object; hence the IsAlive
    // test before the renderers are asked.
    const bool culled = cullingType == static_cast<int>(AnimationCullingType::BasedOnRenderers) &&
                        IsAlive(gameObject()) && !RendererVisibility::AnyVisible(*gameObject());
    if (!culled) Apply();
    // States that ran out stop (their last frame has been shown, once even when hidden); queued
    // clips follow.
    bool lastFrameShown = !culled;
    // A separate pass after Apply, so that the last frame is shown before the state is reset. With
    // a length of 1, a step of 0.1 from 0.95 gives 1.05, which Apply clamps to 1; only then does
    // the time go back to 0.
    for (auto& s : states_) {
        WrapMode mode = EffectiveWrap(*s);
        if (s->enabled && (mode == WrapMode::Once || mode == WrapMode::Default) && s->time >= s->length()) {
            if (!lastFrameShown) {
                // One call serves all states ending in this step, because none of them has been
                // disabled yet.
                Apply();
                lastFrameShown = true;
            }
            s->enabled = false;
            s->time = 0;
            s->weight = 0;
        }
    }
    // The queued clip starts at time 0 here and first shows in the next Advance. The entry is
    // removed before Play, so a name whose clip has since been removed is logged once and dropped.
    if (!queue_.empty() && !isPlaying()) {
        std::string next = queue_.front();
        queue_.erase(queue_.begin());
        Play(next);
    }
}

// A failed binding is cached as well, with bound false, so its warning appears once and not every
// frame. The returned pointer stays valid when the map grows, as the channel is held by a
// unique_ptr.
Animation::Channel* Animation::ChannelFor(const CurveBinding& b) {
    std::string key = b.path + '\x1f' + b.type + '\x1f' + b.property;
    auto& ch = channels_[key];
    if (!ch) {
        ch = std::make_unique<Channel>();
        std::string error;
        ch->bound = BindProperty(gameObject(), b, ch->property, error);
        if (!ch->bound) Log::Warning("Animation on " + gameObject()->name() + ": " + error + " (not animated)");
    }
    return ch->bound ? ch.get() : nullptr;
}

Animation::ObjectChannel* Animation::ObjectChannelFor(const ObjectCurveBinding& b) {
    std::string key = b.path + '\x1f' + b.type + '\x1f' + b.property;
    auto& ch = objectChannels_[key];
    if (!ch) {
        ch = std::make_unique<ObjectChannel>();
        std::string error;
        ch->bound = BindObjectProperty(gameObject(), b, ch->set, error);
        if (!ch->bound) Log::Warning("Animation on " + gameObject()->name() + ": " + error + " (not animated)");
    }
    return ch->bound ? ch.get() : nullptr;
}

void Animation::Apply() {
    if (!IsAlive(gameObject())) return;
    std::vector<Channel*> touched;
    std::vector<ObjectChannel*> objects;
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.enabled || s.weight <= 0 || !s.clip) continue;
        const float len = s.clip->length;
        float t = s.time;
        // Maps the running time into the clip. With a length of 2, time 5 loops to 1, and time 3
        // in PingPong becomes 1 on the way back. Using floor also handles negative times: -0.5
        // loops to 1.5.
        switch (EffectiveWrap(s)) {
            case WrapMode::Loop: t = len > 0 ? t - std::floor(t / len) * len : 0; break;
            case WrapMode::PingPong: {
                if (len <= 0) {
                    t = 0;
                    break;
                }
                float m = t - std::floor(t / (2 * len)) * 2 * len;
                t = m > len ? 2 * len - m : m;
                break;
            }
            default: t = std::clamp(t, 0.0f, len);
        }
        for (const CurveBinding& b : s.clip->curves) {
            Channel* ch = ChannelFor(b);
            if (!ch) continue;
            // Both values are zero only before the first contribution, and the weight added below
            // is positive, so a channel enters the list once.
            if (ch->weight == 0 && ch->sum == 0) touched.push_back(ch);
            ch->sum += s.weight * b.curve.Evaluate(t);
            ch->weight += s.weight;
        }
        for (const ObjectCurveBinding& b : s.clip->objectCurves) {
            ObjectChannel* ch = ObjectChannelFor(b);
            if (!ch) continue;
            if (!ch->value) objects.push_back(ch);
            // Names cannot be blended, so the heaviest state decides; on equal weights the later
            // state wins.
            if (!ch->value || s.weight >= ch->weight) {
                ch->value = &b.ValueAt(t);
                ch->weight = s.weight;
            }
        }
    }
    for (ObjectChannel* ch : objects) {
        // Copied and cleared before the early continue below, so that an unchanged channel also
        // starts the next Apply empty.
        const std::string value = *ch->value;
        ch->value = nullptr;
        ch->weight = 0;
        // Compares with the last value applied here, not with the property itself, so a value set
        // from elsewhere stays until the curve's value changes.
        if (ch->applied && value == ch->last) continue;
        ch->applied = true;
        ch->last = value;
        ch->set(value);
    }
    for (Channel* ch : touched) {
        // From a total weight of 1 on this is the average: 4 and 8 at weight 1 each give 12 / 2 =
        // 6. Below 1 the rest comes from the current value: 10 at weight 0.25 over a current 2
        // gives 2.5 + 0.75 * 2 = 4.
        float v = ch->weight >= 1 ? ch->sum / ch->weight : ch->sum + (1 - ch->weight) * ch->property.get();
        ch->property.set(v);
        ch->sum = 0;
        ch->weight = 0;
    }
}

void Animation::UpdateAll(float dt) {
    // Held for the whole pass: an event receiver may destroy any of them.
    std::vector<std::shared_ptr<Animation>> all;
    for (Animation* a : FindObjectsOfType<Animation>()) all.push_back(Share(a));
    for (auto& a : all)
        if (IsAlive(a) && a->isActiveAndEnabled()) a->Advance(dt);
}

int Animation::AttachTo(Player& player) {
    return player.AddSystem(FramePhase::Animation, [] { UpdateAll(Time::deltaTime()); }, "animation");
}

void RegisterAnimationComponents() {
    TypeRegistry::Register<Animation>("Animation")
        .Field("clips", &Animation::clips)
        .Field("animations", &Animation::animations)
        .Field("clip", &Animation::clip)
        .Field("playAutomatically", &Animation::playAutomatically)
        .Field("wrapMode", &Animation::wrapMode)
        .Field("cullingType", &Animation::cullingType);
    RegisterAnimatorComponents();
}

}  // namespace engine
