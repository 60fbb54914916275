#pragma once
// The object registry and the stack helpers every host function uses.
//
// A host object reaches Lua as a new 1-byte full userdata whose address is the object's id; the
// registry (objs) maps the id to the object. The userdata's metatable is the class table named at
// registration (a Lua global); its __gc (LuaStatic::RemoveObject) removes the id again. Pushing one
// object twice gives two userdata and two ids.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/app/rect.h"
#include "lua/state/lua_object.h"
#include "lua/state/lua_object_map.h"
#include "native/varnel/varnel.h"

namespace engine {
class GameObject;
class Component;
struct TypeInfo;
}  // namespace engine

// Every host function callable from Lua.
using LuaCSFunction = lua_CFunction;

// The pseudo-indices are Lua's own: LUA_REGISTRYINDEX (-10000), LUA_ENVIRONINDEX (-10001),
// LUA_GLOBALSINDEX (-10002).

class LuaStatic {
public:
    using ObjectMap = LuaObjectMap;
    using AssetTrace = std::function<void(int64_t id)>;

    // The registry: object id -> object. Never cleared as a whole.
    static ObjectMap& objs();

    // Compiles text under the chunk name; 0 on success with the function pushed, else the error.
    static int loadbuffer(lua_State* L, std::string_view text, const char* name);

    // Pushes obj as a new userdata with the class table `metatable` (a global name; may be null) and
    // returns 1; none pushes nil (id 0). A userdata whose class table is missing still gets a small
    // metatable with __gc, so its registry entry goes when it is collected.
    static int addObject2Lua(lua_State* L, LuaObject obj, const char* metatable, const AssetTrace& assetTrace = {});
    static int addObject2LuaPtr(lua_State* L, LuaObject obj, const char* metatable, int64_t* id,
                                const AssetTrace& assetTrace = {});

    static bool GetObj(int64_t id, LuaObject* obj);
    // The entry of id, or null (no copy).
    static const LuaObject* FindObj(int64_t id);
    // The id of the full userdata at index (0 for anything else).
    static int64_t GetId(lua_State* L, int index);
    // The registry entry of the userdata at index, or null.
    static const LuaObject* FindObj(lua_State* L, int index);

    // The class tables' __gc: removes the id of the userdata at argument 1. Returns nothing.
    static int RemoveObject(lua_State* L);
    static bool RemoveId(int64_t id);

    // Pushes debug.traceback(message, 1) and returns 1.
    static int traceback(lua_State* L, std::string_view message);
    // The same text; the stack is unchanged.
    static std::string GetTraceBack(lua_State* L, std::string_view message);
    // lua_error of traceback(L, message).
    [[noreturn]] static void Error(lua_State* L, std::string_view message);

    // Fields x, y (z, w; for a rectangle x, y, width, height) of the table at index as 32-bit floats;
    // a missing field (or a value that is no table) reads 0.
    static glm::vec2 ReadVector2FromLua(lua_State* L, int index);
    static glm::vec3 ReadVector3FromLua(lua_State* L, int index);
    static glm::vec4 ReadVector4FromLua(lua_State* L, int index);
    static engine::Rect ReadRectFromLua(lua_State* L, int index);

    // Call _Vector2Ctor_, _Vector3Ctor_, _Vector4Ctor_ or _RectCtor_ (protected, one result, no
    // handler) and leave the result, or the error, on the stack.
    static void WriteVector2ToLua(lua_State* L, const glm::vec2& v);
    static void WriteVector3ToLua(lua_State* L, const glm::vec3& v);
    static void WriteVector4ToLua(lua_State* L, const glm::vec4& v);
    static void WriteRectToLua(lua_State* L, const engine::Rect& r);

    // ---- scene graph (null objects give none / do nothing)
    // "." is obj, ".." its parent; otherwise the children in order, each child's subtree searched
    // before the next child when recursive. First match wins.
    static engine::GameObject* FindChildDirect(engine::GameObject* obj, std::string_view name, bool recursive);
    // The same walk, matching names that begin with prefix.
    static engine::GameObject* FindChildByPrefix(engine::GameObject* obj, std::string_view prefix, bool recursive);
    // "a/b/c": every segment but the last a direct child (or "." / ".."), the last searched in the
    // whole subtree. A leading "/" or an empty segment gives none.
    static engine::GameObject* FindChild(engine::GameObject* obj, std::string_view path);
    static void SetLayer(engine::GameObject* obj, int layer, bool allChildren);
    // Component type names: the registered name, else the part after the last "." (so
    // "UnityEngine.Camera" finds "Camera").
    static const engine::TypeInfo* FindType(std::string_view typeName);
    static engine::Component* GetComponentInChildren(engine::GameObject* obj, std::string_view typeName);
    static std::vector<engine::Component*> GetComponents(engine::GameObject* obj, std::string_view typeName);
    static std::vector<engine::Component*> GetComponentsInChildren(engine::GameObject* obj, std::string_view typeName,
                                                                   bool includeInactive);
    // Enables (hide false) or disables every renderer (components of the registered type "Renderer"
    // or derived from it) and frame-rate display (the registered type "HUDFPS") on obj and its
    // descendants.
    static void RenderHide(engine::GameObject* obj, bool hide);
};

// A Lua value converted to a host value by Funcs::GetObj.
using LuaHostValue = std::variant<std::monostate, bool, double, std::string, void*, LuaObject>;

struct Funcs {
    // nil -> none; boolean, number, string -> the value; light userdata -> its pointer; full userdata ->
    // its registry object. Raises "GetObj: obj not exist" for an unknown userdata and
    // "GetObj: wrong value type: <type>" for a table, function or thread (both with a traceback).
    static LuaHostValue GetObj(lua_State* L, int index);
};

struct LuaL_Reg {
    const char* name;
    LuaCSFunction func;

    // Makes the global `name` a table (the existing one when it is a table; nil or any other value is
    // replaced by a new table, the latter with a warning) and sets the entries into it in order. The
    // stack is left as it was.
    static void LuaL_SetFuncs(lua_State* L, const char* name, const LuaL_Reg* entries, size_t count);
    static void LuaL_SetFuncs(lua_State* L, const char* name, const std::vector<LuaL_Reg>& entries) {
        LuaL_SetFuncs(L, name, entries.data(), entries.size());
    }
};

// A Lua function kept by a shell object: a registry reference taken at creation and never released
// (it lives as long as the state).
struct LUACALLBACKFUNC {
    int32_t funcRef = LUA_NOREF;

    LUACALLBACKFUNC() = default;
    // References the value at index; the stack is unchanged.
    LUACALLBACKFUNC(lua_State* L, int index);
    explicit operator bool() const { return funcRef != LUA_NOREF && funcRef != LUA_REFNIL; }
    // Pushes the function and returns true; pushes nothing and returns false when there is none.
    bool Push(lua_State* L) const;
};
