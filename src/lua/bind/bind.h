#pragma once
// The binding templates: a bound type is a declarative member list, and each member becomes one
// host function generated from a member pointer or a captureless lambda.
//
//   lua::bind::BindingClass BindTransform() {
//       using engine::Transform;
//       return lua::bind::ClassBuilder<Transform>("Transform", "Component")
//           .Prop<&Transform::position, &Transform::SetPosition>("position")
//           .Get<&Transform::childCount>("childCount")
//           .Method<[](Transform& t, const glm::vec3& d) { t.Translate(d); }>("Translate")
//           .Method<[](Transform& t, const glm::vec3& d, int space) { ... }>("Translate")  // "Translate_2"
//           .Static<[](std::string_view s) { ... }>("Parse")
//           .Build();
//   }
//
// Include this header only in binding .cpp files (one per bound type): it is template-heavy.
// In a lambda written as a template argument, put a bare comparison in parentheses
// (`return (a > b) ? x : y;`): GCC 12 may take its ">" for the end of the argument list.
//
// obj.p and obj.p = v run the getter and the setter's assigner directly from the class's accessor
// (Varnel caches them per key): a getter reads only argument 1, a setter only 1 and 2 (its assigner
// 1 and 3), whatever lies above. Raw "get_"/"set_" functions must keep to that too.
//
// Instance members take the object as argument 1: its id must be in the object registry ("Lua
// traceback:" otherwise), it must be a T (else a cast error), and engine objects must not be
// destroyed ("nullobj call"; the flag kNoNullCheck skips this test). Arguments follow from 2 (from 1
// for static members and constructors). Host exceptions become Lua errors with a traceback.
//
// Parameter types: bool; integers and enumerations (lua_tointeger); Truncated<integer> (the number
// truncated toward zero and clamped to the type); float and double (lua_tonumber);
// std::string, std::string_view, const char* (lua_tostring; std::string_view stays valid during the
// call); glm::vec2/3/4 and engine::Rect (the marshalling of LuaStatic); pointers, references and
// shared_ptrs of registered types (registry lookup, nil gives null; a reference needs an object);
// LuaObject and LuaHostValue (Funcs::GetObj); LUACALLBACKFUNC (a new registry reference of the
// argument); std::optional<X> (none or nil gives nullopt); lua_State* (the state; takes no argument).
//
// Result types: void; bool, numbers, enumerations, texts; glm vectors and engine::Rect (the Lua
// constructors); pointers and shared_ptrs of types with a LuaName (pushed through the registry with
// that class table; engine objects with their declared type); values of types with a LuaName
// (copied into a new registry entry: colours, quaternions); Named (an object with a class table
// chosen at run time); std::vector (a table at keys 1 to n); std::optional (nil when empty);
// Results{n} (the member pushed n values itself).
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/app/rect.h"
#include "engine/core/object.h"
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/state/lua_static.h"
#include "lua/state/stack_check.h"

namespace lua::bind {

// ---- flags of a member
enum : unsigned {
    kNoNullCheck = 1u,  // a destroyed engine object is handed to the member (which must cope)
    kMissingIsNull = 2u,  // a missing or unknown object raises "nullobj call" (not "Lua traceback:")
    kSetter = 1u << 8,  // (internal) a property setter: a nil object value is "userdata null call"
};

// An object pushed with a class table chosen at run time (a text given by the script, or the
// object's run-time type name).
struct Named {
    LuaObject object;
    std::string className;
};

// The member pushed this many results itself.
struct Results {
    int count = 0;
};

// An integer parameter read as a Lua number truncated toward zero: NaN gives 0, values beyond T's
// range its nearest bound (a plain integer parameter takes lua_tointeger's value as it is).
template <class T>
struct Truncated {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    T value = 0;
    operator T() const { return value; }
    static Truncated From(double v) {
        if (std::isnan(v)) return {0};
        if (v <= static_cast<double>(std::numeric_limits<T>::min())) return {std::numeric_limits<T>::min()};
        if (v >= static_cast<double>(std::numeric_limits<T>::max())) return {std::numeric_limits<T>::max()};
        return {static_cast<T>(v)};
    }
};

// Pushes an object through the registry with the class table of its own run-time type.
Named RuntimeTyped(LuaObject object);
// LuaObject of an engine object (null for null), sharing its ownership.
LuaObject EngineObject(engine::Object* obj);

namespace detail {

// ---- errors (out of line, so the thunks stay small)
[[noreturn]] void RaiseUnknownObject(lua_State* L);
[[noreturn]] void RaiseNullObject(lua_State* L);
[[noreturn]] void RaiseNullValue(lua_State* L);
[[noreturn]] void RaiseCast(lua_State* L, int index, const char* expected);
[[noreturn]] void RaiseHostError(lua_State* L, const std::string& message);
// A host exception's text, kept (per thread) until it is raised outside the handler.
void KeepHostError(const std::exception& e);
[[noreturn]] void RaiseKeptHostError(lua_State* L);
const LuaObject* ObjectArg(lua_State* L, int index);  // registry entry; raises for an unknown userdata
void PushObject(lua_State* L, LuaObject obj, const char* className);
void PushNamed(lua_State* L, Named n);

template <class T>
inline constexpr bool kIsEngine = std::is_base_of_v<engine::Object, std::remove_cv_t<T>>;

template <class T>
const char* ClassNameOf() {
    if constexpr (HasLuaName<std::remove_cv_t<T>>) {
        return LuaName<std::remove_cv_t<T>>::value;
    } else {
        return nullptr;
    }
}

template <class T>
T* Lookup(lua_State* L, int index) {
    using U = std::remove_cv_t<T>;
    const LuaObject* obj = ObjectArg(L, index);
    if (obj == nullptr) return nullptr;
    U* p = obj->Get<U>();
    if (p == nullptr) RaiseCast(L, index, ClassNameOf<U>());
    return p;
}

// ---- argument reading
template <class A, class Enable = void>
struct Arg;

template <class A>
struct Arg<A, std::enable_if_t<std::is_same_v<A, bool>>> {
    static constexpr int kSlots = 1;
    using Storage = bool;
    static Storage Read(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static bool Get(Storage& s) { return s; }
};

template <class A>
struct Arg<A, std::enable_if_t<(std::is_integral_v<A> && !std::is_same_v<A, bool>) || std::is_enum_v<A>>> {
    static constexpr int kSlots = 1;
    using Storage = A;
    static Storage Read(lua_State* L, int i) { return static_cast<A>(lua_tointeger(L, i)); }
    static A Get(Storage& s) { return s; }
};

template <class A>
struct Arg<A, std::enable_if_t<std::is_floating_point_v<A>>> {
    static constexpr int kSlots = 1;
    using Storage = A;
    static Storage Read(lua_State* L, int i) { return static_cast<A>(lua_tonumber(L, i)); }
    static A Get(Storage& s) { return s; }
};

template <class T>
struct Arg<Truncated<T>> {
    static constexpr int kSlots = 1;
    using Storage = Truncated<T>;
    static Storage Read(lua_State* L, int i) { return Truncated<T>::From(lua_tonumber(L, i)); }
    static Truncated<T> Get(Storage& s) { return s; }
};

template <>
struct Arg<std::string_view> {
    static constexpr int kSlots = 1;
    using Storage = std::string_view;
    static Storage Read(lua_State* L, int i) {
        size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        return s ? std::string_view(s, len) : std::string_view();
    }
    static std::string_view Get(Storage& s) { return s; }
};

template <>
struct Arg<std::string> {
    static constexpr int kSlots = 1;
    using Storage = std::string;
    static Storage Read(lua_State* L, int i) {
        size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        return s ? std::string(s, len) : std::string();
    }
    static std::string& Get(Storage& s) { return s; }
};

template <>
struct Arg<const char*> {
    static constexpr int kSlots = 1;
    using Storage = const char*;
    static Storage Read(lua_State* L, int i) { return lua_tostring(L, i); }
    static const char* Get(Storage& s) { return s; }
};

template <>
struct Arg<glm::vec2> {
    static constexpr int kSlots = 1;
    using Storage = glm::vec2;
    static Storage Read(lua_State* L, int i) { return LuaStatic::ReadVector2FromLua(L, i); }
    static glm::vec2& Get(Storage& s) { return s; }
};

template <>
struct Arg<glm::vec3> {
    static constexpr int kSlots = 1;
    using Storage = glm::vec3;
    static Storage Read(lua_State* L, int i) { return LuaStatic::ReadVector3FromLua(L, i); }
    static glm::vec3& Get(Storage& s) { return s; }
};

template <>
struct Arg<glm::vec4> {
    static constexpr int kSlots = 1;
    using Storage = glm::vec4;
    static Storage Read(lua_State* L, int i) { return LuaStatic::ReadVector4FromLua(L, i); }
    static glm::vec4& Get(Storage& s) { return s; }
};

template <>
struct Arg<engine::Rect> {
    static constexpr int kSlots = 1;
    using Storage = engine::Rect;
    static Storage Read(lua_State* L, int i) { return LuaStatic::ReadRectFromLua(L, i); }
    static engine::Rect& Get(Storage& s) { return s; }
};

template <>
struct Arg<lua_State*> {
    static constexpr int kSlots = 0;
    using Storage = lua_State*;
    static Storage Read(lua_State* L, int) { return L; }
    static lua_State* Get(Storage& s) { return s; }
};

template <>
struct Arg<LuaObject> {
    static constexpr int kSlots = 1;
    using Storage = LuaObject;
    static Storage Read(lua_State* L, int i) {
        LuaHostValue v = Funcs::GetObj(L, i);
        if (auto* o = std::get_if<LuaObject>(&v)) return *o;
        return {};
    }
    static LuaObject& Get(Storage& s) { return s; }
};

template <>
struct Arg<LuaHostValue> {
    static constexpr int kSlots = 1;
    using Storage = LuaHostValue;
    static Storage Read(lua_State* L, int i) { return Funcs::GetObj(L, i); }
    static LuaHostValue& Get(Storage& s) { return s; }
};

template <>
struct Arg<LUACALLBACKFUNC> {
    static constexpr int kSlots = 1;
    using Storage = LUACALLBACKFUNC;
    static Storage Read(lua_State* L, int i) { return lua_isfunction(L, i) ? LUACALLBACKFUNC(L, i) : LUACALLBACKFUNC(); }
    static LUACALLBACKFUNC& Get(Storage& s) { return s; }
};

template <class X>
struct Arg<std::optional<X>> {
    static constexpr int kSlots = 1;
    using Storage = std::optional<std::decay_t<X>>;
    static Storage Read(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        auto s = Arg<std::decay_t<X>>::Read(L, i);
        return Arg<std::decay_t<X>>::Get(s);
    }
    static Storage& Get(Storage& s) { return s; }
};

// Objects: T* (nil -> null), shared_ptr<T>, T& (an object is required).
template <class T>
struct Arg<T*, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>>> {
    static constexpr int kSlots = 1;
    using Storage = T*;
    static Storage Read(lua_State* L, int i) { return Lookup<T>(L, i); }
    static T* Get(Storage& s) { return s; }
};

template <class T>
struct Arg<std::shared_ptr<T>> {
    static constexpr int kSlots = 1;
    using Storage = std::shared_ptr<T>;
    static Storage Read(lua_State* L, int i) {
        const LuaObject* obj = ObjectArg(L, i);
        if (obj == nullptr) return nullptr;
        auto p = obj->As<std::remove_cv_t<T>>();
        if (!p) RaiseCast(L, i, ClassNameOf<T>());
        return p;
    }
    static std::shared_ptr<T>& Get(Storage& s) { return s; }
};

template <class T>
struct ObjectRefArg {
    static constexpr int kSlots = 1;
    using Storage = T*;
    static Storage Read(lua_State* L, int i) {
        T* p = Lookup<T>(L, i);
        if (p == nullptr) RaiseNullValue(L);
        return p;
    }
    static T& Get(Storage& s) { return *s; }
};

template <class T>
struct Arg<T&> : ObjectRefArg<T> {};

// Class-typed values by value or const reference (Color, glm::quat...) are read from the registry.
template <class T>
struct Arg<T, std::enable_if_t<std::is_class_v<T> && HasLuaName<T>>> : ObjectRefArg<const T> {};

// ---- result pushing
template <class R, class Enable = void>
struct Push;

template <class T>
void PushValue(lua_State* L, T&& v) {
    Push<std::remove_cv_t<std::remove_reference_t<T>>>::Do(L, std::forward<T>(v));
}

template <class R>
constexpr int ResultCount() {
    if constexpr (std::is_void_v<R> || std::is_same_v<std::decay_t<R>, Results>) return 0;
    else return 1;
}

template <>
struct Push<bool> {
    static void Do(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};

template <class R>
struct Push<R, std::enable_if_t<(std::is_arithmetic_v<R> || std::is_enum_v<R>) && !std::is_same_v<R, bool>>> {
    static void Do(lua_State* L, R v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <>
struct Push<std::string> {
    static void Do(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct Push<std::string_view> {
    static void Do(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct Push<const char*> {
    static void Do(lua_State* L, const char* v) {
        if (v) lua_pushstring(L, v);
        else lua_pushnil(L);
    }
};

template <>
struct Push<glm::vec2> {
    static void Do(lua_State* L, const glm::vec2& v) { LuaStatic::WriteVector2ToLua(L, v); }
};
template <>
struct Push<glm::vec3> {
    static void Do(lua_State* L, const glm::vec3& v) { LuaStatic::WriteVector3ToLua(L, v); }
};
template <>
struct Push<glm::vec4> {
    static void Do(lua_State* L, const glm::vec4& v) { LuaStatic::WriteVector4ToLua(L, v); }
};
template <>
struct Push<engine::Rect> {
    static void Do(lua_State* L, const engine::Rect& v) { LuaStatic::WriteRectToLua(L, v); }
};

template <>
struct Push<Named> {
    static void Do(lua_State* L, Named v) { PushNamed(L, std::move(v)); }
};
template <>
struct Push<LuaObject> {
    static void Do(lua_State* L, LuaObject v) { PushObject(L, std::move(v), nullptr); }
};

template <class T>
struct Push<T*, std::enable_if_t<HasLuaName<std::remove_cv_t<T>> || kIsEngine<T>>> {
    static void Do(lua_State* L, T* v) {
        if constexpr (kIsEngine<T>) {
            using U = std::remove_cv_t<T>;
            PushObject(L, v ? LuaObject(engine::Share(const_cast<U*>(v))) : LuaObject(), ClassNameOf<T>());
        } else {
            static_assert(kIsEngine<T>, "only engine objects can be pushed from a raw pointer; return a shared_ptr");
        }
    }
};

template <class T>
struct Push<std::shared_ptr<T>> {
    static void Do(lua_State* L, const std::shared_ptr<T>& v) {
        PushObject(L, LuaObject(std::const_pointer_cast<std::remove_cv_t<T>>(v)), ClassNameOf<T>());
    }
};

// Values of a bound class type: a new registry entry holding a copy.
template <class T>
struct Push<T, std::enable_if_t<std::is_class_v<T> && HasLuaName<T> && !kIsEngine<T>>> {
    static void Do(lua_State* L, const T& v) { PushObject(L, LuaObject::Make<T>(v), LuaName<T>::value); }
};

template <class X>
struct Push<std::optional<X>> {
    static void Do(lua_State* L, const std::optional<X>& v) {
        if (v) PushValue(L, *v);
        else lua_pushnil(L);
    }
};

template <class X>
struct Push<std::vector<X>> {
    static void Do(lua_State* L, const std::vector<X>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        int i = 1;
        for (const auto& e : v) {
            PushValue(L, e);
            lua_rawseti(L, -2, i++);
        }
    }
};

template <class R>
int PushResult(lua_State* L, R&& r) {
    using D = std::decay_t<R>;
    if constexpr (std::is_same_v<D, Results>) {
        return r.count;
    } else {
        PushValue(L, std::forward<R>(r));
        return 1;
    }
}

// ---- callable traits: function pointers, member function pointers and captureless lambdas
// (written directly as the template argument: Method<[](T& self, int n) { ... }>("Name")).
template <class F, class Enable = void>
struct Callable;

template <class R, class... A>
struct Callable<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};

template <class R, class C, class... A>
struct Callable<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    using Class = C;
    static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) const> : Callable<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) noexcept> : Callable<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) const noexcept> : Callable<R (C::*)(A...)> {};

// A lambda: called like a free function with the parameters of its call operator.
template <class C>
struct Callable<C, std::enable_if_t<std::is_class_v<C>>> {
    using Op = Callable<decltype(&C::operator())>;
    using Result = typename Op::Result;
    using Args = typename Op::Args;
    static constexpr bool kMember = false;
};

template <class Tuple>
struct ArgSlots;
template <class... A>
struct ArgSlots<std::tuple<A...>> {
    // Stack index offset of each argument from the first argument's index.
    static constexpr std::array<int, sizeof...(A) + 1> Offsets() {
        std::array<int, sizeof...(A) + 1> out{};
        int slots[] = {0, Arg<std::decay_t<A>>::kSlots...};
        int sum = 0;
        for (size_t i = 0; i < sizeof...(A); ++i) {
            out[i] = sum;
            sum += slots[i + 1];
        }
        out[sizeof...(A)] = sum;
        return out;
    }
};

template <class A>
using ArgFor = Arg<std::conditional_t<std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>,
                                      A, std::remove_cv_t<std::remove_reference_t<A>>>>;

// Reads the arguments (types A..., first at stack index `first`) and calls f(prefix..., args...).
template <class Tuple>
struct Invoker;
template <class... A>
struct Invoker<std::tuple<A...>> {
    template <class F, class... Prefix>
    static decltype(auto) Call(lua_State* L, int first, F&& f, Prefix&&... prefix) {
        return CallImpl(L, first, std::index_sequence_for<A...>{}, std::forward<F>(f), std::forward<Prefix>(prefix)...);
    }

private:
    template <size_t... I, class F, class... Prefix>
    static decltype(auto) CallImpl([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>,
                                   F&& f, Prefix&&... prefix) {
        [[maybe_unused]] constexpr auto offsets = ArgSlots<std::tuple<A...>>::Offsets();
        // Braced initialization reads the arguments left to right.
        std::tuple<typename ArgFor<A>::Storage...> storage{ArgFor<A>::Read(L, first + offsets[I])...};
        return f(std::forward<Prefix>(prefix)..., ArgFor<A>::Get(std::get<I>(storage))...);
    }
};

template <class V>
struct IsSharedPtr : std::false_type {};
template <class X>
struct IsSharedPtr<std::shared_ptr<X>> : std::true_type {};

template <class V>
constexpr bool IsObjectValue() {
    using D = std::remove_cv_t<std::remove_reference_t<V>>;
    if constexpr (std::is_pointer_v<D>) return !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, char>;
    else return IsSharedPtr<D>::value;
}

template <class V>
void CheckSetterValue(lua_State* L, int index) {
    if constexpr (IsObjectValue<V>()) {
        if (lua_isnoneornil(L, index)) RaiseNullValue(L);
    }
}

template <class Tuple>
struct TupleTail;
template <class First, class... Rest>
struct TupleTail<std::tuple<First, Rest...>> {
    using Type = std::tuple<Rest...>;
};

template <class T, unsigned Flags>
[[gnu::always_inline]] inline T* Self(lua_State* L) {
    // Ids are the addresses of the registry's full userdata; scripts cannot make a light userdata,
    // so the lookup needs no type test first.
    static const LuaStatic::ObjectMap& objects = LuaStatic::objs();
    void* ud = lua_touserdata(L, 1);
    const LuaObject* obj = ud ? objects.find(static_cast<int64_t>(reinterpret_cast<intptr_t>(ud))) : nullptr;
    if (obj == nullptr) {
        if constexpr ((Flags & kMissingIsNull) != 0) RaiseNullObject(L);
        RaiseUnknownObject(L);
    }
    T* self = obj->Get<T>();
    if (self == nullptr) {
        if constexpr ((Flags & kMissingIsNull) != 0) RaiseNullObject(L);
        RaiseCast(L, 1, ClassNameOf<T>());
    }
    if constexpr (kIsEngine<T>) {
        if (!(Flags & kNoNullCheck) && static_cast<const engine::Object*>(self)->IsDestroyed()) RaiseNullObject(L);
    }
    return self;
}

template <class R, class F>
int CallAndPush(lua_State* L, F&& f) {
    if constexpr (std::is_void_v<R>) {
        f();
        return 0;
    } else {
        return PushResult(L, f());
    }
}

// Runs body (which returns the result count); a host exception becomes a Lua error with a traceback,
// raised outside the handler so that it unwinds like any other Lua error.
// In a debug build the stack discipline is checked on return (StackCheck).
template <class Body>
int Protected(lua_State* L, Body&& body) {
    try {
        StackCheck check(L, __PRETTY_FUNCTION__);
        return check.Return(body());
    } catch (const std::exception& e) {
        KeepHostError(e);
    }
    RaiseKeptHostError(L);
}

// Instance member: a member function of (a base of) T, or a function whose first parameter is T&,
// const T& or T*. Its arguments start at ArgFrom: 2, or 3 for a setter's assigner (obj, key, value).
template <class T, auto F, unsigned Flags, int ArgFrom = 2>
int InstanceThunk(lua_State* L) {
    using Tr = Callable<decltype(F)>;
    return Protected(L, [L]() -> int {
        T* self = Self<T, Flags>(L);
        if constexpr ((Flags & kSetter) != 0) {
            if constexpr (Tr::kMember) CheckSetterValue<std::tuple_element_t<0, typename Tr::Args>>(L, ArgFrom);
            else CheckSetterValue<std::tuple_element_t<1, typename Tr::Args>>(L, ArgFrom);
        }
        if constexpr (Tr::kMember) {
            return CallAndPush<typename Tr::Result>(L, [&]() -> decltype(auto) {
                return Invoker<typename Tr::Args>::Call(L, ArgFrom, [self](auto&&... a) -> decltype(auto) {
                    return (self->*F)(std::forward<decltype(a)>(a)...);
                });
            });
        } else {
            using First = std::tuple_element_t<0, typename Tr::Args>;
            using Rest = typename TupleTail<typename Tr::Args>::Type;
            static_assert(std::is_pointer_v<First> || std::is_reference_v<First>, "first parameter must be the object");
            return CallAndPush<typename Tr::Result>(L, [&]() -> decltype(auto) {
                if constexpr (std::is_pointer_v<First>) {
                    return Invoker<Rest>::Call(L, ArgFrom, F, self);
                } else {
                    return Invoker<Rest>::Call(L, ArgFrom, F, *self);
                }
            });
        }
    });
}

// Static member or constructor: every argument from 1.
template <auto F>
int StaticThunk(lua_State* L) {
    using Tr = Callable<decltype(F)>;
    return Protected(L, [L] {
        return CallAndPush<typename Tr::Result>(L, [&]() -> decltype(auto) {
            return Invoker<typename Tr::Args>::Call(L, 1, F);
        });
    });
}

// A getter or setter of a data member.
template <class T, auto M, unsigned Flags>
int FieldGetThunk(lua_State* L) {
    return Protected(L, [L] { return PushResult(L, Self<T, Flags>(L)->*M); });
}

template <class T, auto M, unsigned Flags, int ArgFrom = 2>
int FieldSetThunk(lua_State* L) {
    return Protected(L, [L] {
        T* self = Self<T, Flags>(L);
        using V = std::remove_reference_t<decltype(self->*M)>;
        CheckSetterValue<V>(L, ArgFrom);
        auto s = ArgFor<V>::Read(L, ArgFrom);
        self->*M = ArgFor<V>::Get(s);
        return 0;
    });
}

template <class T>
int IsNilThunk(lua_State* L) {
    const LuaObject* obj = LuaStatic::FindObj(L, 1);
    bool isnil = true;
    if (obj != nullptr) {
        if (T* p = obj->Get<T>()) {
            if constexpr (kIsEngine<T>) isnil = static_cast<const engine::Object*>(p)->IsDestroyed();
            else isnil = false;
        }
    }
    lua_pushboolean(L, isnil ? 1 : 0);
    return 1;
}

}  // namespace detail

// A hand-written host function under the binding's error rule: a host exception becomes a Lua error
// with a traceback (Lua errors pass through as they are); in a debug build its stack discipline is
// checked (lua/state/stack_check.h).
template <lua_CFunction F>
int Guarded(lua_State* L) {
    return detail::Protected(L, [L] { return F(L); });
}

// T the bound type; Base its bound C++ base type (void for none): objects stored as a T are then
// found as a Base (and its declared bases) by a lookup (LuaObject::RegisterBase). Engine types are
// found through their bases by dynamic_cast and need not name theirs.
template <class T, class Base = void>
class ClassBuilder {
public:
    // name: the Lua name N; base: the Lua name of the base type whose proxy is the fall-back
    // (nullptr or "" for none).
    ClassBuilder(const char* name, const char* base) {
        if constexpr (!std::is_void_v<Base>) LuaObject::RegisterBase<T, Base>();
        cls_.name = name;
        cls_.base = base ? base : "";
        Add("get_isnil", &detail::IsNilThunk<T>);
    }

    // Readable property "get_<name>": a member function (of T or a base) with no arguments, a
    // function taking the object, or a data member.
    template <auto G, unsigned Flags = 0>
    ClassBuilder& Get(std::string_view name) {
        if constexpr (std::is_member_object_pointer_v<decltype(G)>) {
            Add("get_" + std::string(name), &detail::FieldGetThunk<T, G, Flags>);
        } else {
            Add("get_" + std::string(name), &detail::InstanceThunk<T, G, Flags>);
        }
        return *this;
    }

    // Writable property "set_<name>": a member function taking the value, a function taking the
    // object and the value, or a data member. A nil object value raises "userdata null call".
    template <auto S, unsigned Flags = 0>
    ClassBuilder& Set(std::string_view name) {
        if constexpr (std::is_member_object_pointer_v<decltype(S)>) {
            Add("set_" + std::string(name), &detail::FieldSetThunk<T, S, Flags>, &detail::FieldSetThunk<T, S, Flags, 3>);
        } else {
            Add("set_" + std::string(name), &detail::InstanceThunk<T, S, Flags | kSetter>,
                &detail::InstanceThunk<T, S, Flags | kSetter, 3>);
        }
        return *this;
    }

    template <auto G, auto S, unsigned Flags = 0>
    ClassBuilder& Prop(std::string_view name) {
        Get<G, Flags>(name);
        return Set<S, Flags>(name);
    }

    // A data member, readable and writable.
    template <auto M, unsigned Flags = 0>
    ClassBuilder& Field(std::string_view name) {
        return Prop<M, M, Flags>(name);
    }

    // Method "<name>"; a second one of the same name is "<name>_2", then "_3", ...
    template <auto F, unsigned Flags = 0>
    ClassBuilder& Method(std::string_view name) {
        Add(OverloadKey(name), &detail::InstanceThunk<T, F, Flags>);
        return *this;
    }

    // Static member: every argument from 1.
    template <auto F>
    ClassBuilder& Static(std::string_view name) {
        Add(OverloadKey(name), &detail::StaticThunk<F>);
        return *this;
    }
    template <auto F>
    ClassBuilder& StaticGet(std::string_view name) {
        Add("get_" + std::string(name), &detail::StaticThunk<F>);
        return *this;
    }
    template <auto F>
    ClassBuilder& StaticSet(std::string_view name) {
        Add("set_" + std::string(name), &detail::StaticThunk<F>);
        return *this;
    }

    // Constructor under the key N.
    template <auto F>
    ClassBuilder& Ctor() {
        Add(OverloadKey(cls_.name), &detail::StaticThunk<F>);
        return *this;
    }

    // A hand-written host function under a key of its own (no suffixing); wrap it in Guarded<> unless
    // it lets no host exception out.
    ClassBuilder& Raw(std::string key, lua_CFunction f) {
        Add(std::move(key), f);
        return *this;
    }

    BindingClass Build() { return std::move(cls_); }

private:
    std::string OverloadKey(std::string_view name) {
        int& n = overloads_[std::string(name)];
        ++n;
        return n == 1 ? std::string(name) : std::string(name) + "_" + std::to_string(n);
    }
    void Add(std::string key, lua_CFunction f, lua_CFunction assign = nullptr) {
        for (auto& m : cls_.members) {
            if (m.key == key) {
                m.func = f;
                m.assign = assign;
                return;
            }
        }
        cls_.members.push_back(Member{std::move(key), f, assign});
    }

    BindingClass cls_;
    std::unordered_map<std::string, int> overloads_;
};

}  // namespace lua::bind
