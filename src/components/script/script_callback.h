#pragma once
// Lua functions held by components, as host callbacks: called through LuaState::Call with what
// `push` pushes, only while the state they were given in is the current one, and only when the
// registry slot still holds a function (anything else is dropped with a warning naming `what`).
#include <functional>
#include <string>

#include "lua/state/lua_state.h"
#include "lua/state/lua_static.h"

namespace components {

// Pushes the function of `func` and returns true, or pushes nothing and returns false when the
// slot holds no function.
bool PushCallback(lua_State* L, const LUACALLBACKFUNC& func, const char* what);

template <class... A>
std::function<void(A...)> ScriptCallback(lua_State* L, LUACALLBACKFUNC func, const char* what,
                                         void (*push)(lua_State*, A...)) {
    if (!func) return {};
    return [token = LuaStateToken(L), func, what, push](A... args) {
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!PushCallback(state->L, func, what)) return;
        push(state->L, args...);
        state->Call(static_cast<int>(sizeof...(A)));
    };
}

inline void PushNumber(lua_State* L, float v) { lua_pushnumber(L, v); }
inline void PushInteger(lua_State* L, int v) { lua_pushinteger(L, v); }
inline void PushNothing(lua_State*) {}

}  // namespace components
