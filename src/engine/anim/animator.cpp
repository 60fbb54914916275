/*
 * Plays a controller's state machine on a game object: per-layer times and parameters go in,
 * events and property writes come out. UpdateAll calls Advance on live, enabled animators; Advance
 * moves each layer's time, sends the clip events it passed over, checks transitions and, after the
 * last layer, calls Sample to blend curve values into channels bound to the object. Play,
 * CrossFade and Take only change a layer's state, so the pose follows at the next sampling.
 * Layers, parameters and channels belong to the current controller, and setting another one
 * rebuilds or drops them.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/messages.h"
#include "engine/core/scene_query.h"
#include "engine/core/time.h"
#include "engine/assets/asset_ref.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/core/visibility.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/scene/resources.h"
#include "util/file/read_file.h"

namespace engine {

std::shared_ptr<AnimationClip> LoadClipResource(const std::string& path) {
    if (!Resources::IsSafePath(path)) {
        Log::Error("Animation: refused clip path \"" + path + "\"");
        return nullptr;
    }
    auto file = Resources::FindFile(path + ".anim");
    std::string text, error;
    // A missing file leaves `error` empty, so the message gets its bracketed reason only when the
    // read itself failed.
    if (!file || !util::file::ReadWholeFile(*file, text, &error)) {
        Log::Error("Animation: no clip \"" + path + "\"" + (error.empty() ? "" : " (" + error + ")"));
        return nullptr;
    }
    auto c = AnimationClip::FromJson(AssetShortName(path), text, error);
    if (!c) Log::Error(error);
    return c;
}

// The copy shares the controller but starts its layers in their default states. Channels are not
// copied because they are bound to the other animator's object; they are bound afresh on first
// sampling.
Animator::Animator(const Animator& other)
    : Behaviour(other),
      controller(other.controller),
      speed(other.speed),
      cullingMode(other.cullingMode),
      clips_(other.clips_) {
    SetRuntimeAnimatorController(other.controller_);
    // Must come after SetRuntimeAnimatorController, which resets the parameters to the
    // controller's defaults.
    params_ = other.params_;
}

Animator::~Animator() = default;

void Animator::SetRuntimeAnimatorController(std::shared_ptr<AnimatorController> c) {
    controller_ = std::move(c);
    // Cleared even for a null controller, so the loops over layers_ then have nothing to do. Clips
    // given through SetClip stay, as they are keyed by clip name and not tied to a controller.
    layers_.clear();
    params_.clear();
    channels_.clear();
    if (!controller_) return;
    // A trigger starts unset whatever default the controller gives it.
    for (const auto& p : controller_->parameters) params_[p.name] = {p.type, p.type == "Trigger" ? 0 : p.defaultValue};
    for (const auto& l : controller_->layers) {
        LayerState ls;
        // An unknown default state gives a negative index, which StateAt turns into null; the
        // layer then idles until Play or CrossFade picks a state.
        ls.current = l.FindState(l.defaultState);
        layers_.push_back(ls);
    }
}

std::shared_ptr<AnimationClip> ControllerClip(AnimatorController& controller, const std::string& clipName) {
    if (clipName.empty()) return nullptr;
    // The cache lives in the controller, so animators sharing a controller also share its loaded
    // clips.
    auto it = controller.clipCache.find(clipName);
    if (it == controller.clipCache.end())  // a clip that fails is remembered as null: one error
        it = controller.clipCache.emplace(clipName, LoadClipResource(clipName)).first;
    return AssetCast<AnimationClip>(it->second);
}

// Goes through ControllerClip, so clips set on a single animator with SetClip do not appear here.
// States without a loadable clip are skipped.
std::vector<std::shared_ptr<AnimationClip>> ControllerClips(AnimatorController& controller) {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (const auto& l : controller.layers)
        for (const auto& s : l.states)
            if (auto c = ControllerClip(controller, s.clip); c && std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
    return out;
}

std::shared_ptr<AnimationClip> Animator::ClipOf(const AnimatorController::State& s) {
    // An entry from SetClip wins even when it holds null, which keeps the state without a clip
    // instead of loading one.
    if (auto it = clips_.find(s.clip); it != clips_.end()) return it->second;
    return controller_ ? ControllerClip(*controller_, s.clip) : nullptr;
}

void Animator::SetClip(const std::string& clipName, std::shared_ptr<AnimationClip> clip) {
    clips_[clipName] = std::move(clip);
}

std::vector<std::shared_ptr<AnimationClip>> Animator::animationClips() {
    return controller_ ? ControllerClips(*controller_) : std::vector<std::shared_ptr<AnimationClip>>();
}

// A state without a clip still has a duration, its own `length`, so exit times and normalized
// times work for it too.
float Animator::StateLength(const AnimatorController::State& s) {
    auto c = ClipOf(s);
    return c ? c->length : s.length;
}

// Returns null for any index out of range, including the -1 that stands for no state. The pointer
// goes into the controller's own vector and is valid only while that is unchanged.
const AnimatorController::State* Animator::StateAt(int layer, int index) const {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers.size())) return nullptr;
    const auto& states = controller_->layers[layer].states;
    return index >= 0 && index < static_cast<int>(states.size()) ? &states[index] : nullptr;
}

// ---- parameters

void Animator::SetFloat(std::string_view name, float v) {
    // Only parameters the controller declares can be set; other names are ignored. Every type is
    // stored as a float, with booleans and triggers as 0 or 1.
    if (auto it = params_.find(std::string(name)); it != params_.end()) it->second.value = v;
}
void Animator::SetInteger(std::string_view name, int v) { SetFloat(name, static_cast<float>(v)); }
void Animator::SetBool(std::string_view name, bool v) { SetFloat(name, v ? 1.0f : 0.0f); }
// Stays at 1 until Take uses it up or ResetTrigger clears it, so a trigger set during a transition
// can still fire after it.
void Animator::SetTrigger(std::string_view name) { SetFloat(name, 1); }
void Animator::ResetTrigger(std::string_view name) { SetFloat(name, 0); }
float Animator::GetFloat(std::string_view name) const {
    auto it = params_.find(std::string(name));
    return it == params_.end() ? 0 : it->second.value;
}
// Rounds to the nearest integer: 2.6 reads as 3.
int Animator::GetInteger(std::string_view name) const { return static_cast<int>(std::lround(GetFloat(name))); }
bool Animator::GetBool(std::string_view name) const { return GetFloat(name) != 0; }

// All conditions must hold, so an empty list holds. An undeclared parameter reads as 0, which
// satisfies "IfNot".
bool Animator::ConditionsHold(const AnimatorController::Transition& t) const {
    for (const auto& c : t.conditions) {
        const float v = GetFloat(c.parameter);
        // The two equality modes compare rounded values, so 2.4 equals a threshold of 2. A mode
        // not named here is treated as "not equal".
        bool ok = c.mode == "If"        ? v != 0
                  : c.mode == "IfNot"   ? v == 0
                  : c.mode == "Greater" ? v > c.threshold
                  : c.mode == "Less"    ? v < c.threshold
                  : c.mode == "Equals"  ? std::lround(v) == std::lround(c.threshold)
                                        : std::lround(v) != std::lround(c.threshold);
        if (!ok) return false;
    }
    return true;
}

// ---- states

bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
    if (!controller_) return false;
    for (int l = 0; l < static_cast<int>(layers_.size()); ++l) {
        if (layer >= 0 && l != layer) continue;
        int index = controller_->layers[l].FindState(state);
        if (index < 0) continue;
        LayerState& ls = layers_[l];
        ls.current = index;
        // Drops a transition in progress; its fade values can stay, as they are read only while
        // `next` is set.
        ls.next = -1;
        // The normalized time is a fraction of the state's length: 0.5 in a 2 second state starts
        // at 1 second.
        ls.time = normalizedTime * StateLength(controller_->layers[l].states[index]);
        // Makes the next Advance also send events lying exactly at the start time.
        ls.fresh = true;
        return true;
    }
    Log::Warning("Animator on " + (gameObject() ? gameObject()->name() : std::string("?")) + ": no state \"" +
                 std::string(state) + "\"");
    return false;
}

bool Animator::CrossFade(std::string_view state, float duration, int layer) {
    if (!controller_) return false;
    for (int l = 0; l < static_cast<int>(layers_.size()); ++l) {
        if (layer >= 0 && l != layer) continue;
        int index = controller_->layers[l].FindState(state);
        if (index < 0) continue;
        // The made-up transition has no conditions, so Take uses up no triggers for it.
        AnimatorController::Transition t;
        t.toIndex = index;
        t.duration = duration;
        Take(l, t);
        return true;
    }
    // The same search has just failed, so Play finds nothing either and returns false after its
    // warning.
    return Play(state, layer);  // logs
}

// Enters the target at once when there is no duration or no state to fade from; otherwise it only
// sets up the fade, which Advance carries on. A CrossFade during a transition replaces the target
// and restarts the fade from 0.
void Animator::Take(int layer, const AnimatorController::Transition& t) {
    // Only triggers are reset; other parameters keep their values and can satisfy further
    // transitions.
    for (const auto& c : t.conditions)
        if (auto it = params_.find(c.parameter); it != params_.end() && it->second.type == "Trigger") it->second.value = 0;
    LayerState& ls = layers_[layer];
    if (t.duration <= 0 || ls.current < 0) {
        ls.current = t.toIndex;
        ls.time = 0;
        ls.next = -1;
        ls.fresh = true;
        return;
    }
    ls.next = t.toIndex;
    ls.nextTime = 0;
    ls.nextFresh = true;
    ls.fade = 0;
    ls.fadeDuration = t.duration;
}

void Animator::CheckTransitions(int layer, float prevTime) {
    LayerState& ls = layers_[layer];
    if (ls.next >= 0) return;  // a transition runs to its end
    const auto& l = controller_->layers[layer];
    // A target equal to the current state is skipped; otherwise a condition that stays true would
    // restart the state over and over.
    for (const auto& t : l.anyStateTransitions)
        if (t.toIndex != ls.current && ConditionsHold(t)) {
            Take(layer, t);
            return;
        }
    const AnimatorController::State* s = StateAt(layer, ls.current);
    if (!s) return;
    const float len = StateLength(*s);
    for (const auto& t : s->transitions) {
        if (!t.hasExitTime && t.conditions.empty()) continue;  // would fire every frame
        if (t.hasExitTime && len > 0) {
            // Both are measured in loops from the exit time. With a length of 2 and an exit time
            // of 0.75, going from 1.4 to 1.6 seconds gives -0.05 and 0.05, a pass. One loop later,
            // 3.4 to 3.6 gives 0.95 and 1.05, where the floor rises from 0 to 1, a pass again.
            const float before = prevTime / len - t.exitTime, now = ls.time / len - t.exitTime;
            // Looping states pass their exit time once per loop; others once and for all.
            bool passed = s->loop ? (now >= 0 && (before < 0 || std::floor(before) < std::floor(now))) : now >= 0;
            if (!passed) continue;
        }
        // For a looping state the conditions must hold in the very step that passes the exit time;
        // other states can still leave later, once the conditions come true.
        if (!ConditionsHold(t)) continue;
        Take(layer, t);
        return;
    }
}

void Animator::Advance(float dt) {
    if (!controller_) return;
    // Other values animate always.
    const bool culling = cullingMode == static_cast<int>(AnimatorCullingMode::CullUpdateTransforms) ||
                         cullingMode == static_cast<int>(AnimatorCullingMode::CullCompletely);
    const bool culled = culling && IsAlive(gameObject()) && !RendererVisibility::AnyVisible(*gameObject());
    // Returns before any time is added, so the states resume where they stopped.
    if (culled && cullingMode == static_cast<int>(AnimatorCullingMode::CullCompletely)) return;
    // Scales the fade as well as the state times; a state's own speed applies only to its time.
    dt *= speed;
    for (int l = 0; l < static_cast<int>(layers_.size()); ++l) {
        LayerState& ls = layers_[l];
        const AnimatorController::State* cur = StateAt(l, ls.current);
        if (!cur) continue;
        const float prev = ls.time;
        ls.time += dt * cur->speed;
        // The flag is cleared before the events go out, so an event receiver that calls Play can
        // set it again for the next step.
        FireEvents(l, ls.current, prev, ls.time, std::exchange(ls.fresh, false));
        if (ls.next >= 0) {
            const float prevNext = ls.nextTime;
            ls.nextTime += dt * StateAt(l, ls.next)->speed;
            FireEvents(l, ls.next, prevNext, ls.nextTime, std::exchange(ls.nextFresh, false));
            ls.fade += dt;
            if (ls.fade >= ls.fadeDuration) {
                // The target takes over with the time it gathered during the fade, so its clip
                // runs on without a jump. Its start events were sent while it was `next`, hence
                // `fresh` is false.
                ls.current = ls.next;
                ls.time = ls.nextTime;
                ls.fresh = false;
                ls.next = -1;
                continue;
            }
        }
        CheckTransitions(l, prev);
    }
    if (!culled) Sample();
}

void Animator::FireEvents(int layer, int state, float from, float to, bool inclusive) {
    const AnimatorController::State* s = StateAt(layer, state);
    auto clip = s ? ClipOf(*s) : nullptr;
    if (!clip || clip->events.empty()) return;
    GameObject* go = gameObject();
    // The state's loop flag decides the wrapping here; the clip's own wrapMode is not used.
    auto events = EventsBetween(*clip, s->loop ? WrapMode::Loop : WrapMode::Once, from, to, inclusive);
    for (const AnimationEvent& e : events) {
        // Checked before each event, since the receiver of the one before may have destroyed or
        // disabled this animator.
        if (!IsAlive(go) || !isActiveAndEnabled()) return;
        Messages::Send(go, e.functionName, e.Argument());
    }
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
    const AnimatorController::State* s = StateAt(layer, layers_[layer].current);
    if (!s) return info;
    info.name = s->name;
    info.loop = s->loop;
    info.speed = s->speed;
    // StateLength is not const because it may load the clip on first use.
    info.length = const_cast<Animator*>(this)->StateLength(*s);
    info.normalizedTime = info.length > 0 ? layers_[layer].time / info.length : 0;
    return info;
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (!IsInTransition(layer)) return info;
    const AnimatorController::State* s = StateAt(layer, layers_[layer].next);
    info.name = s->name;
    info.loop = s->loop;
    info.speed = s->speed;
    info.length = const_cast<Animator*>(this)->StateLength(*s);
    info.normalizedTime = info.length > 0 ? layers_[layer].nextTime / info.length : 0;
    return info;
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < static_cast<int>(layers_.size()) && layers_[layer].next >= 0;
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) {
    std::vector<AnimatorClipInfo> out;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return out;
    const LayerState& ls = layers_[layer];
    // The weight reported for the current clip falls as the fade runs: 0.25 seconds into a 1
    // second fade it is 0.75. The clip being faded in is not listed.
    const float w = ls.next >= 0 && ls.fadeDuration > 0 ? std::clamp(ls.fade / ls.fadeDuration, 0.0f, 1.0f) : 0;
    if (const auto* s = StateAt(layer, ls.current))
        if (auto c = ClipOf(*s)) out.push_back({c, 1 - w});
    return out;
}

// ---- sampling

Animator::Channel* Animator::ChannelFor(const CurveBinding& b) {
    // The separator character keeps path, type and property from running together into the same
    // key.
    auto& ch = channels_[b.path + '\x1f' + b.type + '\x1f' + b.property];
    if (!ch) {
        ch = std::make_unique<Channel>();
        std::string error;
        ch->bound = BindProperty(gameObject(), b, ch->property, error);
        // A failed binding stays in the map as unbound, so it is reported once and not every
        // frame, until the controller is set again.
        if (!ch->bound) Log::Warning("Animator on " + gameObject()->name() + ": " + error + " (not animated)");
    }
    return ch->bound ? ch.get() : nullptr;
}

// Adds one state's curve values, scaled by `weight`, to the channels; nothing is written to the
// object until Sample has gathered both states of a layer.
void Animator::AddPose(int layer, int index, float time, float weight, std::vector<Channel*>& touched) {
    const AnimatorController::State* s = StateAt(layer, index);
    if (!s || weight <= 0) return;
    auto clip = ClipOf(*s);
    if (!clip) return;
    const float len = clip->length;
    // Looping wraps the time into the clip: 2.5 seconds in a 1 second clip gives 0.5, and -0.25
    // gives 0.75. Other states hold at the ends.
    float t = s->loop && len > 0 ? time - std::floor(time / len) * len : std::clamp(time, 0.0f, len);
    for (const CurveBinding& b : clip->curves) {
        Channel* ch = ChannelFor(b);
        if (!ch) continue;
        // Weights added here are above 0, so a zero means this layer has not touched the channel
        // yet and it is listed once.
        if (ch->weight == 0) touched.push_back(ch);
        ch->sum += weight * b.curve.Evaluate(t);
        ch->weight += weight;
    }
}

void Animator::Sample() {
    if (!IsAlive(gameObject())) return;
    for (int l = 0; l < static_cast<int>(layers_.size()); ++l) {
        const LayerState& ls = layers_[l];
        std::vector<Channel*> touched;
        const float w = ls.next >= 0 && ls.fadeDuration > 0 ? std::clamp(ls.fade / ls.fadeDuration, 0.0f, 1.0f) : 0;
        AddPose(l, ls.current, ls.time, 1 - w, touched);
        if (ls.next >= 0) AddPose(l, ls.next, ls.nextTime, w, touched);
        const float layerWeight = l == 0 ? 1 : std::clamp(controller_->layers[l].weight, 0.0f, 1.0f);
        for (Channel* ch : touched) {
            // When only one side of a fade animates a property, the present value fills the
            // missing weight. At weight 0.3 with a curve value of 10 and a present value of 4, the
            // result is 3 + 0.7 * 4 = 5.8.
            float pose = ch->weight >= 1 ? ch->sum / ch->weight : ch->sum + (1 - ch->weight) * ch->property.get();
            // The property already holds what the lower layers wrote, so this blends over them: 2
            // below and 10 here at weight 0.5 give 6.
            if (layerWeight < 1) pose = ch->property.get() * (1 - layerWeight) + pose * layerWeight;
            ch->property.set(pose);
            // Channels outlive the frame and are shared by the layers, so the sums must be back at
            // 0 before the next layer adds to them.
            ch->sum = 0;
            ch->weight = 0;
        }
    }
}

void Animator::Awake() {
    // A controller set from code, or shared by the copy constructor, takes precedence over the
    // resource path.
    if (controller_ || controller.empty()) return;
    if (!Resources::IsSafePath(controller)) {
        Log::Error("Animator: refused controller path \"" + controller + "\"");
        return;
    }
    auto file = Resources::FindFile(controller + ".controller");
    std::string text, error;
    if (!file || !util::file::ReadWholeFile(*file, text, &error)) {
        Log::Error("Animator: no controller \"" + controller + "\"" + (error.empty() ? "" : " (" + error + ")"));
        return;
    }
    auto c = AnimatorController::FromJson(AssetShortName(controller), text, error);
    if (!c) {
        Log::Error(error);
        return;
    }
    SetRuntimeAnimatorController(c);
}

void Animator::UpdateAll(float dt) {
    // Held for the whole pass: an event receiver may destroy any of them.
    std::vector<std::shared_ptr<Animator>> all;
    for (Animator* a : FindObjectsOfType<Animator>()) all.push_back(Share(a));
    for (auto& a : all)
        if (IsAlive(a) && a->isActiveAndEnabled()) a->Advance(dt);
}

int Animator::AttachTo(Player& player) {
    return player.AddSystem(FramePhase::Animation, [] { UpdateAll(Time::deltaTime()); }, "animator");
}

void RegisterAnimatorComponents() {
    TypeRegistry::Register<Animator>("Animator")
        .Field("controller", &Animator::controller)
        .Property("runtimeAnimatorController", &Animator::runtimeAnimatorController, &Animator::SetRuntimeAnimatorController)
        .Field("speed", &Animator::speed)
        .Field("cullingMode", &Animator::cullingMode);
}

}  // namespace engine
