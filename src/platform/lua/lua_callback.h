#pragma once
// A Lua function given to a bridge, as a host callback: called through LuaState::Call with the
// arguments `push` pushes, only while the Lua state it was given in is the current one (else the
// call is dropped).
#include <functional>
#include <utility>

#include "lua/state/lua_state.h"

namespace platform_bindings {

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

}  // namespace platform_bindings
