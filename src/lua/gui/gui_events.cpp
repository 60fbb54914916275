/*
 * Carries clicks and named animation messages to Lua functions, a GUI handler or a C++ function.
 * The Lua senders share one pattern: fetch the current state, remember the stack top, push
 * function and arguments, call, and restore the top so that nothing is left behind. Registered
 * callbacks also remember a token of the state they belong to, which is compared before the call.
 * ReceiveMessage is the entry for animation messages and returns true only for the one name its
 * class handles.
 */
#include "lua/gui/gui_events.h"

#include "engine/core/game_object.h"
#include "lua/gui/gui_msg_handler.h"
#include "lua/state/lua_state.h"

namespace {

// Null while no Lua state exists; the senders then drop the event.
lua_State* CurrentState() { return wLua::L ? wLua::L->L : nullptr; }

// Passes the length, so text with a NUL inside arrives whole.
void PushText(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

}  // namespace

void CommonClickEvent::OnPointerClick(engine::PointerEventData&) {
    lua_State* L = CurrentState();
    if (L == nullptr) return;
    const int top = lua_gettop(L);
    lua_getglobal(L, "OnCommonClickEvent");
    PushText(L, eventKey);
    PushText(L, eventValue);
    wLua::L->Call(2);
    lua_settop(L, top);
}

void AnimationEndEvent::SetLuaCallback(lua_State* L, int index) {
    lua_pushvalue(L, index);
    // luaL_ref pops the pushed copy, leaving the caller's stack as it was. For nil it gives
    // LUA_REFNIL (-1), which the sender treats as no callback.
    callbackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    stateToken_ = LuaStateToken(L);
}

void AnimationEndEvent::OnAnimationFinished(const std::string& eventName) {
    lua_State* L = CurrentState();
    if (callbackRef <= 0 || L == nullptr) return;
    // A reference taken in another (closed) state names nothing here.
    if (stateToken_ != 0 && !LuaStateIsCurrent(stateToken_)) return;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, callbackRef);
    PushText(L, eventName);
    wLua::L->Call(1);
    lua_settop(L, top);
}

bool AnimationEndEvent::ReceiveMessage(std::string_view method, const std::string& argument) {
    if (method != "OnAnimationFinished") return false;
    OnAnimationFinished(argument);
    return true;
}

void CommonAnimationEvent::RegCallBackFunc(LUACALLBACKFUNC callback) {
    luaCallback = callback;
    // No state is passed in, so the current one is taken as the callback's home.
    stateToken_ = CurrentState() ? LuaStateToken(CurrentState()) : 0;
}

void CommonAnimationEvent::OnDayChange(const std::string& value) {
    lua_State* L = CurrentState();
    // Unlike in AnimationEndEvent, a token of 0 gets no exemption here and goes through the
    // comparison.
    if (!luaCallback || L == nullptr || !LuaStateIsCurrent(stateToken_)) return;
    const int top = lua_gettop(L);
    // The arguments are pushed only on top of a function that was really pushed; the stack top is
    // restored in both cases.
    if (luaCallback.Push(L)) {
        PushText(L, "OnDayChange");
        PushText(L, value);
        wLua::L->Call(2);
    }
    lua_settop(L, top);
}

bool CommonAnimationEvent::ReceiveMessage(std::string_view method, const std::string& argument) {
    if (method != "OnDayChange") return false;
    OnDayChange(argument);
    return true;
}

void UIPlayEvent::OnAnimationFinished(const std::string& clipName) {
    auto* handler = GetComponent<GUIMsgHandler>();
    // The object's own handler wins, and the search upwards runs only when it has none.
    if (handler == nullptr && gameObject() != nullptr) handler = gameObject()->GetComponentInParent<GUIMsgHandler>();
    if (handler == nullptr) return;
    handler->OnAnimationFinishHandle(gameObject(), clipName);
}

bool UIPlayEvent::ReceiveMessage(std::string_view method, const std::string& argument) {
    if (method != "OnAnimationFinished") return false;
    OnAnimationFinished(argument);
    return true;
}

PointerClickListener* PointerClickListener::Get(engine::GameObject* sceneObject, Delegate function) {
    if (!engine::IsAlive(sceneObject)) return nullptr;
    auto* listener = sceneObject->GetComponent<PointerClickListener>();
    if (listener == nullptr) listener = sceneObject->AddComponent<PointerClickListener>();
    // Replaces the earlier function, so a second Get on the same object disconnects the first
    // caller.
    if (listener != nullptr) listener->mDelegate = std::move(function);
    return listener;
}

void PointerClickListener::OnPointerClick(engine::PointerEventData& e) {
    // Calling an empty std::function would throw.
    if (mDelegate) mDelegate(e);
}
