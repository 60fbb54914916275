// The tweening package: Tween (handles, sequences and the global controls), ShortcutExtensions (the
// tween functions of transforms) and the TweenAnimation component.
#include <optional>

#include "engine/core/transform.h"
#include "engine/tween/shortcuts.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_animation.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/tween_names.h"
#include "lua/state/lua_state.h"

using engine::RectTransform;
using engine::Transform;
using engine::tween::Callback;
using engine::tween::Sequence;
using engine::tween::Tween;
using engine::tween::TweenAnimation;
using engine::tween::Tweens;

namespace lua::bindings {
namespace {

// A Lua function kept for a tween: called only in the state it came from, released with the tween.
struct LuaFunctionRef {
    // Takes charge of a registry reference that already exists; the destructor gives it back, so
    // nobody else may release the same number.
    LuaFunctionRef(std::uint64_t t, int r) : token(t), ref(r) {}
    // A copy would release the same slot twice, and by then Lua may have given that number to
    // another value. Sharing goes through shared_ptr instead.
    LuaFunctionRef(const LuaFunctionRef&) = delete;
    LuaFunctionRef& operator=(const LuaFunctionRef&) = delete;
    // Tells which Lua state the reference belongs to. It is checked before each use of ref,
    // because the same number in another state's registry can name something unrelated.
    std::uint64_t token;
    int ref;
    ~LuaFunctionRef() {
        // If the state has been replaced, nothing is released: the number would hit a slot of the
        // new state's registry.
        if (LuaStateIsCurrent(token)) luaL_unref(wLua::L->L, LUA_REGISTRYINDEX, ref);
    }
};

// Turns a script function into a callback that can outlive the call that passed it. An empty
// function gives a null callback. Copies of the lambda share one LuaFunctionRef through r, so the
// registry slot is freed when the last copy goes.
Callback LuaCallback(lua_State* L, const LUACALLBACKFUNC& f) {
    if (!f) return nullptr;
    auto r = std::make_shared<LuaFunctionRef>(LuaStateToken(L), f.funcRef);
    return [r] {
        // A tween may outlive the script state that made it; its callback then does nothing.
        if (!LuaStateIsCurrent(r->token)) return;
        // Fetched at call time, not captured, so no pointer to a replaced state is kept.
        LuaState* state = wLua::L.get();
        lua_rawgeti(state->L, LUA_REGISTRYINDEX, r->ref);
        // Runs the function just pushed, with no arguments.
        state->Call(0);
    };
}

// A Lua getter and setter of a number as a float tween's (0 and no write outside their state).
Tween LuaTo(lua_State* L, const LUACALLBACKFUNC& get, const LUACALLBACKFUNC& set, float end, float duration) {
    // Getter and setter are held apart, each with its own reference and state check. Neither is
    // tested for being empty here, so the caller must do that first.
    auto g = std::make_shared<LuaFunctionRef>(LuaStateToken(L), get.funcRef);
    auto s = std::make_shared<LuaFunctionRef>(LuaStateToken(L), set.funcRef);
    return engine::tween::To(
        [g] {
            if (!LuaStateIsCurrent(g->token)) return 0.0f;
            LuaState* state = wLua::L.get();
            lua_rawgeti(state->L, LUA_REGISTRYINDEX, g->ref);
            // No arguments, one result. Success and failure each leave one value on the stack,
            // which is why a single pop below serves both.
            bool ok = state->PCall(0, 1);
            // lua_tonumber gives 0 for what is not a number, so a getter returning nil counts as
            // 0, just like one that fails, while the string "12.5" counts as 12.5.
            float v = ok ? static_cast<float>(lua_tonumber(state->L, -1)) : 0.0f;
            lua_pop(state->L, 1);  // the value or the error
            return v;
        },
        [s](const float& v) {
            if (!LuaStateIsCurrent(s->token)) return;
            LuaState* state = wLua::L.get();
            lua_rawgeti(state->L, LUA_REGISTRYINDEX, s->ref);
            // The argument goes on top of the function, the order a Lua call expects; Call(1) then
            // takes both.
            lua_pushnumber(state->L, v);
            state->Call(1);
        },
        end, duration);
}

// The identity tweens are killed by: an engine object's address (what the shortcuts target).
const void* TargetOf(const LuaObject& obj) {
    // Engine objects are known by their own address and not by that of the Lua wrapper, so two
    // wrappers of one object give the same identity. Setting, killing, pausing and querying by
    // target must all derive it here, or they would not match.
    if (engine::Object* o = obj.engineObject()) return o;
    return obj.ptr().get();
}

// Scripts hold every tween as a Tween, so each sequence method converts on the way in and wraps
// the result as a Tween again, which keeps calls chainable.
Sequence AsSequence(Tween& t) { return Sequence::From(t); }

}  // namespace

// Binds the tween handle together with the global controls. The setters return the tween, so
// scripts can chain them. Flags taken as optional count as true when left out: Restart() acts as
// Restart(true), and only an explicit false turns it off. Flags taken as plain bool, such as those
// of Kill, Goto and SetUpdate, have no default in these lambdas.
BindingClass BindTween() {
    using B = lua::bind::ClassBuilder<Tween>;
    return B("Tween", "")
        .Method<[](Tween& t, bool complete) { t.Kill(complete); }>("Kill")
        .Method<&Tween::Complete>("Complete")
        .Method<&Tween::Pause>("Pause")
        .Method<&Tween::Play>("Play")
        .Method<[](Tween& t, std::optional<bool> delay) { t.Restart(delay.value_or(true)); }>("Restart")
        .Method<[](Tween& t, std::optional<bool> delay) { t.Rewind(delay.value_or(true)); }>("Rewind")
        .Method<[](Tween& t, float to, bool andPlay) { t.Goto(to, andPlay); }>("Goto")
        .Method<&Tween::IsActive>("IsActive")
        .Method<&Tween::IsPlaying>("IsPlaying")
        .Method<&Tween::IsComplete>("IsComplete")
        .Method<[](Tween& t, std::optional<bool> loops) { return t.Duration(loops.value_or(true)); }>("Duration")
        .Method<[](Tween& t, std::optional<bool> loops) { return t.Elapsed(loops.value_or(true)); }>("Elapsed")
        .Method<&Tween::CompletedLoops>("CompletedLoops")
        .Method<[](Tween& t, int code) { return t.SetEase(code); }>("SetEase")
        .Method<[](Tween& t, int loops, std::optional<int> type) {
            // Without a type the loop type is the enum's value 0, so SetLoops(3) equals
            // SetLoops(3, 0).
            return t.SetLoops(loops, static_cast<engine::tween::LoopType>(type.value_or(0)));
        }>("SetLoops")
        .Method<[](Tween& t, float d) { return t.SetDelay(d); }>("SetDelay")
        .Method<[](Tween& t, std::optional<bool> b) { return t.SetRelative(b.value_or(true)); }>("SetRelative")
        .Method<[](Tween& t, std::optional<bool> b) { return t.SetSnapping(b.value_or(true)); }>("SetSnapping")
        .Method<[](Tween& t, std::optional<bool> b) { return t.SetSpeedBased(b.value_or(true)); }>("SetSpeedBased")
        .Method<[](Tween& t, bool independent) { return t.SetUpdate(independent); }>("SetUpdate")
        .Method<[](Tween& t, bool autoKill) { return t.SetAutoKill(autoKill); }>("SetAutoKill")
        .Method<[](Tween& t, std::string id) { return t.SetId(std::move(id)); }>("SetId")
        .Method<[](Tween& t, LuaObject target) {
            // An engine object is passed as the result of Share, other values as a bare address.
            // The early return keeps the two SetTarget overloads apart.
            if (engine::Object* o = target.engineObject()) return t.SetTarget(engine::Share(o));
            return t.SetTarget(TargetOf(target));
        }>("SetTarget")
        .Method<[](Tween& t, lua_State* L, LUACALLBACKFUNC f) { return t.OnStart(LuaCallback(L, f)); }>("OnStart")
        .Method<[](Tween& t, lua_State* L, LUACALLBACKFUNC f) { return t.OnPlay(LuaCallback(L, f)); }>("OnPlay")
        .Method<[](Tween& t, lua_State* L, LUACALLBACKFUNC f) { return t.OnUpdate(LuaCallback(L, f)); }>("OnUpdate")
        .Method<[](Tween& t, lua_State* L, LUACALLBACKFUNC f) { return t.OnStepComplete(LuaCallback(L, f)); }>(
            "OnStepComplete")
        .Method<[](Tween& t, lua_State* L, LUACALLBACKFUNC f) { return t.OnComplete(LuaCallback(L, f)); }>(
            "OnComplete")
        .Method<[](Tween& t, lua_State* L, LUACALLBACKFUNC f) { return t.OnKill(LuaCallback(L, f)); }>("OnKill")
        // sequences (on another tween these do nothing)
        .Method<[](Tween& t, Tween& other) { return Tween(AsSequence(t).Append(other)); }>("Append")
        .Method<[](Tween& t, Tween& other) { return Tween(AsSequence(t).Join(other)); }>("Join")
        .Method<[](Tween& t, Tween& other) { return Tween(AsSequence(t).Prepend(other)); }>("Prepend")
        .Method<[](Tween& t, float at, Tween& other) { return Tween(AsSequence(t).Insert(at, other)); }>("Insert")
        .Method<[](Tween& t, float s) { return Tween(AsSequence(t).AppendInterval(s)); }>("AppendInterval")
        .Method<[](Tween& t, float s) { return Tween(AsSequence(t).PrependInterval(s)); }>("PrependInterval")
        .Method<[](Tween& t, lua_State* L, LUACALLBACKFUNC f) {
            return Tween(AsSequence(t).AppendCallback(LuaCallback(L, f)));
        }>("AppendCallback")
        .Method<[](Tween& t, lua_State* L, float at, LUACALLBACKFUNC f) {
            // The time comes first in the script call: InsertCallback(1.5, f) places f at 1.5.
            return Tween(AsSequence(t).InsertCallback(at, LuaCallback(L, f)));
        }>("InsertCallback")
        // every tween
        .Static<[] { return Tween(Sequence::Create()); }>("Sequence")
        .Static<[](lua_State* L, LUACALLBACKFUNC get, LUACALLBACKFUNC set, float end, float duration) {
            // Must come before LuaTo, which stores both references untested. Failing here reports
            // the mistake at the call that made it, rather than later when the tween first reads
            // its value.
            if (!get || !set) throw std::runtime_error("Tween.To needs a getter and a setter function");
            return LuaTo(L, get, set, end, duration);
        }>("To")
        .Static<[](bool complete) { return Tweens::KillAll(complete); }>("KillAll")
        .Static<[](LuaObject target, bool complete) { return Tweens::Kill(TargetOf(target), complete); }>("KillTarget")
        .Static<[](std::string_view id, bool complete) { return Tweens::KillById(id, complete); }>("KillById")
        .Static<[] { return Tweens::PauseAll(); }>("PauseAll")
        .Static<[] { return Tweens::PlayAll(); }>("PlayAll")
        .Static<[](std::string_view id) { return Tweens::PauseById(id); }>("PauseById")
        .Static<[](std::string_view id) { return Tweens::PlayById(id); }>("PlayById")
        .Static<[](LuaObject target) { return Tweens::IsTweening(TargetOf(target)); }>("IsTweening")
        .Static<[] { return Tweens::PlayingCount(); }>("PlayingCount")
        .Build();
}

// Registers a second script class over the same C++ type, Tween, made only of static functions
// that take the target first. The move, rotate, scale and size entries forward to the engine
// function of the same name and return its result. DOKill, DOPause, DOPlay and DOComplete take any
// Lua object instead and reach its tweens through TargetOf.
BindingClass BindShortcutExtensions() {
    namespace tw = engine::tween;
    using glm::vec2;
    using glm::vec3;
    return lua::bind::ClassBuilder<Tween>("ShortcutExtensions", "")
        .Static<[](Transform* t, vec3 v, float d, bool snap) { return tw::DOMove(t, v, d, snap); }>("DOMove")
        .Static<[](Transform* t, float v, float d, bool snap) { return tw::DOMoveX(t, v, d, snap); }>("DOMoveX")
        .Static<[](Transform* t, float v, float d, bool snap) { return tw::DOMoveY(t, v, d, snap); }>("DOMoveY")
        .Static<[](Transform* t, float v, float d, bool snap) { return tw::DOMoveZ(t, v, d, snap); }>("DOMoveZ")
        .Static<[](Transform* t, vec3 v, float d, bool snap) { return tw::DOLocalMove(t, v, d, snap); }>("DOLocalMove")
        .Static<[](Transform* t, float v, float d, bool snap) { return tw::DOLocalMoveX(t, v, d, snap); }>(
            "DOLocalMoveX")
        .Static<[](Transform* t, float v, float d, bool snap) { return tw::DOLocalMoveY(t, v, d, snap); }>(
            "DOLocalMoveY")
        .Static<[](Transform* t, vec3 v, float d) { return tw::DORotate(t, v, d); }>("DORotate")
        .Static<[](Transform* t, vec3 v, float d) { return tw::DOLocalRotate(t, v, d); }>("DOLocalRotate")
        .Static<[](lua_State* L, Transform* t) {
            // DOScale(transform, vector or number, duration)
            float d = static_cast<float>(lua_tonumber(L, 3));
            // Arguments are read by stack position, the transform being 1, as the second may have
            // two types. DOScale(t, 2, 0.5) takes this branch with scale 2 and duration 0.5. The
            // test is on the exact type, so the string "2" is not a number here and goes on to the
            // vector branch. A missing duration reads as 0.
            if (lua_type(L, 2) == LUA_TNUMBER) return tw::DOScale(t, static_cast<float>(lua_tonumber(L, 2)), d);
            return tw::DOScale(t, LuaStatic::ReadVector3FromLua(L, 2), d);
        }>("DOScale")
        .Static<[](RectTransform* t, vec2 v, float d, bool snap) { return tw::DOAnchorPos(t, v, d, snap); }>(
            "DOAnchorPos")
        .Static<[](RectTransform* t, float v, float d, bool snap) { return tw::DOAnchorPosX(t, v, d, snap); }>(
            "DOAnchorPosX")
        .Static<[](RectTransform* t, float v, float d, bool snap) { return tw::DOAnchorPosY(t, v, d, snap); }>(
            "DOAnchorPosY")
        .Static<[](RectTransform* t, vec2 v, float d, bool snap) { return tw::DOSizeDelta(t, v, d, snap); }>(
            "DOSizeDelta")
        .Static<[](LuaObject target, bool complete) { return Tweens::Kill(TargetOf(target), complete); }>("DOKill")
        .Static<[](LuaObject target) { return Tweens::Pause(TargetOf(target)); }>("DOPause")
        .Static<[](LuaObject target) { return Tweens::Play(TargetOf(target)); }>("DOPlay")
        .Static<[](LuaObject target) { return Tweens::Complete(TargetOf(target)); }>("DOComplete")
        .Build();
}

// Exposes the component's settings as plain fields, with its tween readable but not assignable
// from scripts. Writing a field only stores the value; it does not call CreateTween. OnComplete
// and OnStart assign the stored callback, so a second call replaces the first function, and an
// empty function clears it. Both go through LuaCallback, so a component that outlives its Lua
// state calls nothing.
BindingClass BindTweenAnimation() {
    using A = TweenAnimation;
    return lua::bind::ClassBuilder<A>("TweenAnimation", "Behaviour")
        .Field<&A::animationType>("animationType")
        .Field<&A::endValueV3>("endValueV3")
        .Field<&A::endValueV2>("endValueV2")
        .Field<&A::endValueFloat>("endValueFloat")
        .Field<&A::endValueString>("endValueString")
        .Field<&A::duration>("duration")
        .Field<&A::delay>("delay")
        .Field<&A::easeType>("easeType")
        .Field<&A::loops>("loops")
        .Field<&A::loopType>("loopType")
        .Field<&A::isRelative>("isRelative")
        .Field<&A::isSpeedBased>("isSpeedBased")
        .Field<&A::isIndependentUpdate>("isIndependentUpdate")
        .Field<&A::autoPlay>("autoPlay")
        .Field<&A::autoKill>("autoKill")
        .Field<&A::id>("id")
        .Get<&A::tween>("tween")
        .Method<&A::CreateTween>("CreateTween")
        .Method<&A::DOPlay>("DOPlay")
        .Method<&A::DOPause>("DOPause")
        .Method<&A::DORestart>("DORestart")
        .Method<&A::DORewind>("DORewind")
        .Method<&A::DOComplete>("DOComplete")
        .Method<&A::DOKill>("DOKill")
        .Method<&A::DOPlayById>("DOPlayById")
        .Method<&A::DOPauseById>("DOPauseById")
        .Method<&A::DORestartById>("DORestartById")
        .Method<&A::DORewindById>("DORewindById")
        .Method<&A::DOKillById>("DOKillById")
        .Method<[](A& a, lua_State* L, LUACALLBACKFUNC f) { a.onComplete = LuaCallback(L, f); }>("OnComplete")
        .Method<[](A& a, lua_State* L, LUACALLBACKFUNC f) { a.onStart = LuaCallback(L, f); }>("OnStart")
        .Build();
}

}  // namespace lua::bindings
