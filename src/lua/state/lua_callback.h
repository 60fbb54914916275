#pragma once
// A Lua function given to a host object, as a host callback: called through LuaState::Call with the
// arguments `push` pushes, only while the Lua state it was given in is the current one (else the
// call is dropped). The reference lives in that state's registry, so the call works from the main
// thread even when a coroutine handed the function over.
//
//   obj.onDone = lua::LuaCallback<const std::string&>(L, std::move(func), &PushText);
#include <functional>
#include <string>
#include <utility>

#include "lua/state/lua_state.h"

namespace lua {

template <class... A>
std::function<void(A...)> LuaCallback(lua_State* L, LUACALLBACKFUNC func, void (*push)(lua_State*, A...)) {
    return [token = LuaStateToken(L), func = std::move(func), push](A... args) {
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!func.Push(state->L)) return;
        push(state->L, args...);
        state->Call(static_cast<int>(sizeof...(A)));
    };
}

// Pushers for the common argument kinds.
inline void PushText(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
inline void PushBool(lua_State* L, bool b) { lua_pushboolean(L, b ? 1 : 0); }
inline void PushNumber(lua_State* L, float v) { lua_pushnumber(L, v); }
inline void PushInteger(lua_State* L, int v) { lua_pushinteger(L, v); }
inline void PushNothing(lua_State*) {}

}  // namespace lua
