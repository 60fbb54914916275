// Clip animation and the animator: Animation (with "State"), AnimationState, AnimationClip,
// Animator, RuntimeAnimatorController, AnimatorStateInfo, AnimatorClipInfo.
#include <optional>
#include <stdexcept>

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
namespace {

// Reads the event at a stack index; n is used only in the error text. A value that is no known
// object and an object of another type end in the same error. The reference points into the object
// Lua holds, so a caller that keeps the event must copy it before the value leaves the stack.
const engine::AnimationEvent& EventArg(lua_State* L, int index, int n) {
    const LuaObject* o = LuaStatic::FindObj(L, index);
    const engine::AnimationEvent* e = o ? o->Get<engine::AnimationEvent>() : nullptr;
    if (e == nullptr) throw std::runtime_error("AnimationClip: event " + std::to_string(n) + " is not an AnimationEvent");
    return *e;
}

// AddEvent(event), or AddEvent(time, functionName, stringParameter).
int AddClipEvent(lua_State* L) {
    AnimationClip* c = lua::bind::detail::Self<AnimationClip, 0>(L);
    // Tests the type tag and not lua_isnumber, which would also accept a numeric string: "1.5" is
    // not taken as a time.
    if (lua_type(L, 2) == LUA_TNUMBER) {
        engine::AnimationEvent e;
        e.time = static_cast<float>(lua_tonumber(L, 2));
        // lua_tostring gives null for a missing or nil argument, so a call with only a time leaves
        // both texts at their defaults. A number passed here is converted to text.
        if (const char* fn = lua_tostring(L, 3)) e.functionName = fn;
        if (const char* sp = lua_tostring(L, 4)) e.stringParameter = sp;
        c->AddEvent(std::move(e));
    } else {
        // Slot 1 holds the clip, so the event is in slot 2; the final 1 is the event number shown
        // in the error.
        c->AddEvent(EventArg(L, 2, 1));
    }
    return 0;
}

// events = {AnimationEvent, ...}: replaces the clip's events (kept in time order).
int SetClipEvents(lua_State* L) {
    AnimationClip* c = lua::bind::detail::Self<AnimationClip, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("AnimationClip.events: expected a table of AnimationEvent");
    // The events are gathered here before the clip is touched. If the third of five elements is
    // not an event, EventArg throws and the clip still has its old events.
    std::vector<engine::AnimationEvent> list;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        // push_back copies the event while its Lua value is still on the stack; the pop has to
        // come after it. The index i starts at 1, so the error names the element as the script
        // numbers it.
        list.push_back(EventArg(L, lua_gettop(L), i));
        lua_pop(L, 1);
    }
    // An empty table passes the loop above without a round and simply clears the clip's events.
    c->events.clear();
    // Uses AddEvent, the same path as a single added event, and does not assign the list to the
    // vector directly.
    for (auto& e : list) c->AddEvent(std::move(e));
    return 0;
}

}  // namespace

BindingClass BindAnimationEvent() {
    using E = engine::AnimationEvent;
    // Of the classes bound here, this is the only one with a constructor: a script creates an
    // event, sets its fields, then hands it to a clip's AddEvent or puts it in the table assigned
    // to events.
    return lua::bind::ClassBuilder<E>("AnimationEvent", nullptr)
        .Ctor<[] { return E(); }>()
        .Field<&E::time>("time")
        .Field<&E::functionName>("functionName")
        .Field<&E::stringParameter>("stringParameter")
        .Field<&E::floatParameter>("floatParameter")
        .Field<&E::intParameter>("intParameter")
        .Build();
}

BindingClass BindAnimation() {
    using S = std::optional<std::string>;
    // A missing name is treated in two ways: Play passes on an empty string, while Stop and Rewind
    // call their overload without arguments. CrossFade without a fade uses 0.3. isPlaying is a
    // property, stored under "get_isPlaying", and IsPlaying is a method taking a name, so the two
    // keys do not collide.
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
    // The empty base means LinkClass gives this method table no fallback proxy. normalizedTime is
    // written through its setter, while time, speed, weight and enabled are bound straight to the
    // members. name, length and clip have getters only. wrapMode is cast to int and back, so
    // scripts read and write the enum's number.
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
    // AddEvent and set_events are raw functions because they read the Lua stack themselves, one to
    // accept two argument forms, the other to walk a table. The key "set_events" is spelled out in
    // full so that it pairs with the getter and makes events a writable property. The getter
    // returns a copy: a script that changes the table it got must assign it back to affect the
    // clip.
    return lua::bind::ClassBuilder<C>("AnimationClip", "Object")
        .Field<&C::length>("length")
        .Field<&C::frameRate>("frameRate")
        .Prop<[](const C& c) { return static_cast<int>(c.wrapMode); },
              [](C& c, int m) { c.wrapMode = static_cast<WrapMode>(m); }>("wrapMode")
        .Raw("AddEvent", &lua::bind::Guarded<&AddClipEvent>)
        .Get<[](const C& c) { return c.events; }>("events")
        .Raw("set_events", &lua::bind::Guarded<&SetClipEvents>)
        .Build();
}

BindingClass BindAnimator() {
    using A = Animator;
    using I = std::optional<int>;
    // An omitted layer becomes -1 in Play and CrossFade but 0 in the state, transition and clip
    // queries, so keep the two defaults apart when adding a method. CrossFade needs its duration
    // here, unlike the one on Animation, which has a default.
    return lua::bind::ClassBuilder<A>("Animator", "Behaviour")
        .Method<[](A& a, std::string_view s, I layer, std::optional<float> t) {
            // A call with just a state name, such as Play("Run"), arrives as Play("Run", -1, 0).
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
    // animationClips has no setter, and each read calls ControllerClips again, so a script that
    // loops over the clips does better to keep the result in a local.
    return lua::bind::ClassBuilder<AnimatorController>("RuntimeAnimatorController", "Object")
        .Get<[](AnimatorController& c) { return engine::ControllerClips(c); }>("animationClips")
        .Build();
}

BindingClass BindAnimatorStateInfo() {
    using I = AnimatorStateInfo;
    // Everything here is a getter or a query, so scripts can inspect a state info but not change
    // it. IsName compares inside the engine type; the name itself is not exposed as a property.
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
    // Like the state info, this has no base, constructor or setters; scripts obtain it through the
    // animator's clip query.
    return lua::bind::ClassBuilder<I>("AnimatorClipInfo", "")
        .Get<[](const I& i) { return i.clip; }>("clip")
        .Get<&I::weight>("weight")
        .Build();
}

}  // namespace lua::bindings
