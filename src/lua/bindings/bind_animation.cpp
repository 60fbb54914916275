// Clip animation and the animator: Animation (with "State"), AnimationState, AnimationClip,
// Animator, RuntimeAnimatorController, AnimatorStateInfo, AnimatorClipInfo.
#include <optional>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "lua/bind/bind.h"
#include "lua/bindings/anim_names.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"

using engine::Animation;
using engine::AnimationClip;
using engine::AnimationState;
using engine::Animator;
using engine::AnimatorClipInfo;
using engine::AnimatorController;
using engine::AnimatorStateInfo;
using engine::WrapMode;

namespace lua::bindings {

BindingClass BindAnimation() {
    using S = std::optional<std::string>;
    return lua::bind::ClassBuilder<Animation>("Animation", "Behaviour")
        .Method<[](Animation& a, S name) { return a.Play(name.value_or("")); }>("Play")
        .Method<[](Animation& a, std::string name) { return a.PlayQueued(name); }>("PlayQueued")
        .Method<[](Animation& a, std::string name, std::optional<float> fade) { a.CrossFade(name, fade.value_or(0.3f)); }>(
            "CrossFade")
        .Method<[](Animation& a, S name) { name ? a.Stop(*name) : a.Stop(); }>("Stop")
        .Method<[](Animation& a, S name) { name ? a.Rewind(*name) : a.Rewind(); }>("Rewind")
        .Method<&Animation::Sample>("Sample")
        .Get<&Animation::isPlaying>("isPlaying")
        .Method<[](Animation& a, std::string_view name) { return a.IsPlaying(name); }>("IsPlaying")
        .Get<&Animation::defaultClip>("clip")
        .Field<&Animation::playAutomatically>("playAutomatically")
        .Field<&Animation::wrapMode>("wrapMode")
        .Field<&Animation::cullingType>("cullingType")
        .Method<&Animation::GetClipCount>("GetClipCount")
        .Method<[](Animation& a, std::shared_ptr<AnimationClip> c, std::string name) { a.AddClip(std::move(c), name); }>(
            "AddClip")
        .Method<[](Animation& a, std::string name) { a.RemoveClip(name); }>("RemoveClip")
        .Method<[](Animation& a) { return a.Clips(); }>("GetClips")
        .Method<[](Animation& a, std::string_view name) { return a.StateShared(name); }>("State")
        .Build();
}

BindingClass BindAnimationState() {
    using A = AnimationState;
    return lua::bind::ClassBuilder<A>("AnimationState", "")
        .Field<&A::time>("time")
        .Field<&A::speed>("speed")
        .Field<&A::weight>("weight")
        .Field<&A::enabled>("enabled")
        .Get<[](const A& s) { return s.name; }>("name")
        .Get<&A::length>("length")
        .Prop<&A::normalizedTime, &A::SetNormalizedTime>("normalizedTime")
        .Prop<[](const A& s) { return static_cast<int>(s.wrapMode); },
              [](A& s, int m) { s.wrapMode = static_cast<WrapMode>(m); }>("wrapMode")
        .Get<[](const A& s) { return s.clip; }>("clip")
        .Build();
}

BindingClass BindAnimationClip() {
    using C = AnimationClip;
    return lua::bind::ClassBuilder<C>("AnimationClip", "Object")
        .Field<&C::length>("length")
        .Field<&C::frameRate>("frameRate")
        .Prop<[](const C& c) { return static_cast<int>(c.wrapMode); },
              [](C& c, int m) { c.wrapMode = static_cast<WrapMode>(m); }>("wrapMode")
        .Method<[](C& c, float time, std::string fn, std::optional<std::string> s) {
            engine::AnimationEvent e;
            e.time = time;
            e.functionName = std::move(fn);
            e.stringParameter = s.value_or("");
            c.AddEvent(std::move(e));
        }>("AddEvent")
        .Build();
}

BindingClass BindAnimator() {
    using A = Animator;
    using I = std::optional<int>;
    return lua::bind::ClassBuilder<A>("Animator", "Behaviour")
        .Method<[](A& a, std::string_view s, I layer, std::optional<float> t) {
            return a.Play(s, layer.value_or(-1), t.value_or(0));
        }>("Play")
        .Method<[](A& a, std::string_view s, float d, I layer) { return a.CrossFade(s, d, layer.value_or(-1)); }>(
            "CrossFade")
        .Method<[](A& a, std::string_view n) { a.SetTrigger(n); }>("SetTrigger")
        .Method<[](A& a, std::string_view n) { a.ResetTrigger(n); }>("ResetTrigger")
        .Method<[](A& a, std::string_view n, bool v) { a.SetBool(n, v); }>("SetBool")
        .Method<[](A& a, std::string_view n, float v) { a.SetFloat(n, v); }>("SetFloat")
        .Method<[](A& a, std::string_view n, int v) { a.SetInteger(n, v); }>("SetInteger")
        .Method<[](A& a, std::string_view n) { return a.GetBool(n); }>("GetBool")
        .Method<[](A& a, std::string_view n) { return a.GetFloat(n); }>("GetFloat")
        .Method<[](A& a, std::string_view n) { return a.GetInteger(n); }>("GetInteger")
        .Field<&A::speed>("speed")
        .Field<&A::cullingMode>("cullingMode")
        .Method<[](A& a, I layer) { return a.GetCurrentAnimatorStateInfo(layer.value_or(0)); }>(
            "GetCurrentAnimatorStateInfo")
        .Method<[](A& a, I layer) { return a.GetNextAnimatorStateInfo(layer.value_or(0)); }>("GetNextAnimatorStateInfo")
        .Method<[](A& a, I layer) { return a.IsInTransition(layer.value_or(0)); }>("IsInTransition")
        .Method<[](A& a, I layer) { return a.GetCurrentAnimatorClipInfo(layer.value_or(0)); }>(
            "GetCurrentAnimatorClipInfo")
        .Prop<&A::runtimeAnimatorController, &A::SetRuntimeAnimatorController>("runtimeAnimatorController")
        .Build();
}

BindingClass BindRuntimeAnimatorController() {
    return lua::bind::ClassBuilder<AnimatorController>("RuntimeAnimatorController", "Object")
        .Get<[](AnimatorController& c) { return engine::ControllerClips(c); }>("animationClips")
        .Build();
}

BindingClass BindAnimatorStateInfo() {
    using I = AnimatorStateInfo;
    return lua::bind::ClassBuilder<I>("AnimatorStateInfo", "")
        .Method<[](const I& i, std::string_view n) { return i.IsName(n); }>("IsName")
        .Get<&I::normalizedTime>("normalizedTime")
        .Get<&I::length>("length")
        .Get<&I::speed>("speed")
        .Get<&I::loop>("loop")
        .Build();
}

BindingClass BindAnimatorClipInfo() {
    using I = AnimatorClipInfo;
    return lua::bind::ClassBuilder<I>("AnimatorClipInfo", "")
        .Get<[](const I& i) { return i.clip; }>("clip")
        .Get<&I::weight>("weight")
        .Build();
}

}  // namespace lua::bindings
