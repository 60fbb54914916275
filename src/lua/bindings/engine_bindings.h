#pragma once
// Bindings of the core engine types, the value types, the static services, the standard library
// stream and stopwatch types.
// AddEngineBindings adds them to a binding list (the Lua host module does, first of all modules).
//
// Adding a bound type: write lua/bindings/bind_<type>.cpp with a function returning
// lua::bind::ClassBuilder<T>("LuaName", "BaseLuaName")...Build(), declare its name with
// ECS_LUA_NAME in a header its users include, and add the function to the list in
// engine_bindings.cpp (or, for a shell subsystem, to its module's RegisterBindings).
#include "lua/bind/lua_register.h"

namespace lua::bindings {

void AddEngineBindings(Lua_Register& bindings);

}  // namespace lua::bindings
