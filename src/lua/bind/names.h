#pragma once
// LuaName<T>: the Lua class name under which results of type T are pushed (the class table of the
// declared type). Declare one next to the type's binding, in a header that callers returning T
// include:
//   ECS_LUA_NAME(engine::GameObject, "GameObject");
// (at global scope). Types without one are pushed with their run-time type name (engine objects)
// or cannot be returned.
namespace lua::bind {

template <class T>
struct LuaName {};

template <class T>
concept HasLuaName = requires { LuaName<T>::value; };

}  // namespace lua::bind

#define ECS_LUA_NAME(Type, Name)                      \
    template <>                                       \
    struct lua::bind::LuaName<Type> {                 \
        static constexpr const char* value = Name;    \
    }
