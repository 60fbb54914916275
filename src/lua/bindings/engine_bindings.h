#pragma once
// Bindings of the core engine types, the value types, the static services and the standard
// library stream and stopwatch types. Call AddEngineBindings() once before
// LuaState::RegisterCSFuncs() (it also installs Lua_Register as the state's binding registrar).
//
// Adding a bound type: write lua/bindings/bind_<type>.cpp with a function returning
// lua::bind::ClassBuilder<T>("LuaName", "BaseLuaName")...Build(), declare its name with
// ECS_LUA_NAME in a header its users include, and add the function to the list in
// engine_bindings.cpp (or, for a shell subsystem, to that subsystem's own Add...Bindings()).
namespace lua::bindings {

void AddEngineBindings();

}  // namespace lua::bindings
