#include "native/varnel/varnel.h"

#include <atomic>
#include <cstring>
#include <exception>

#ifndef VARNEL_SECRET1
#error "VARNEL_SECRET1..4 come from the build settings"
#endif

// A key integer outside the 32-bit range would silently become another key.
#define VARNEL_IN_RANGE(v) ((v) >= -2147483647LL - 1 && (v) <= 2147483647LL)
static_assert(VARNEL_IN_RANGE(VARNEL_SECRET1) && VARNEL_IN_RANGE(VARNEL_SECRET2) &&
                  VARNEL_IN_RANGE(VARNEL_SECRET3) && VARNEL_IN_RANGE(VARNEL_SECRET4),
              "ECS_ASSETBUNDLE_SECRET1..4 must be signed 32-bit integers");
#undef VARNEL_IN_RANGE

namespace {

std::atomic<VimbraLogCallback> g_log{nullptr};
std::atomic<VimbraExceptionCallback> g_exception{nullptr};
std::atomic<lua_State*> g_state{nullptr};

void NativeLog(int32_t type, const char* message) {
    if (VimbraLogCallback cb = g_log.load()) cb(type, message);
}

void NativeException(const char* message) {
    if (VimbraExceptionCallback cb = g_exception.load()) cb(message);
}

// Prefixed keys ("get_" .. key) are cached per state so that resolving a member does not build a
// string each time, and each accessor caches what its keys resolved to. Every cache is listed, with
// its entry count, in a weak-keyed registry table, and stops growing at kCacheLimit entries (scripts
// may index with any text).
constexpr lua_Integer kCacheLimit = 4096;
const char kGetCacheKey[] = "varnel.getkeys";
const char kSetCacheKey[] = "varnel.setkeys";
const char kCacheListKey[] = "varnel.caches";

void PushCacheList(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kCacheListKey);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kCacheListKey);
}

// Pushes a new, empty, listed cache.
void PushNewCache(lua_State* L) {
    lua_newtable(L);
    PushCacheList(L);
    lua_pushvalue(L, -2);
    lua_pushinteger(L, 0);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void PushKeyCache(lua_State* L, const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    PushNewCache(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Whether the cache at index `cache` may take one more entry (and counts it).
bool CacheHasRoom(lua_State* L, int cache) {
    lua_pushvalue(L, cache);
    PushCacheList(L);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    const lua_Integer count = lua_tointeger(L, -1);
    lua_pop(L, 1);
    const bool room = count < kCacheLimit;
    if (room) {
        lua_pushvalue(L, -2);
        lua_pushinteger(L, count + 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
    return room;
}

// Pushes prefix .. key, the key being the string at keyIdx; cache is the key cache's stack index.
void PushPrefixedKey(lua_State* L, int cache, int keyIdx, const char* prefix) {
    lua_pushvalue(L, keyIdx);
    lua_rawget(L, cache);
    if (lua_isstring(L, -1)) return;
    lua_pop(L, 1);
    size_t len = 0;
    const char* key = lua_tolstring(L, keyIdx, &len);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addstring(&b, prefix);
    luaL_addlstring(&b, key, len);
    luaL_pushresult(&b);
    if (CacheHasRoom(L, cache)) {
        lua_pushvalue(L, keyIdx);
        lua_pushvalue(L, -2);
        lua_rawset(L, cache);
    }
}

// Upvalues of an accessor: 1 the method table, 2 the prefixed-key cache of the state, 3 the
// accessor's member cache (key -> resolved member).
constexpr int kMethods = lua_upvalueindex(1);
constexpr int kKeys = lua_upvalueindex(2);
constexpr int kMembers = lua_upvalueindex(3);

// The member cache maps a string key to what resolving it gave: a light userdata holding the
// accessor function (a C function without upvalues, called directly, without a Lua call), or the
// plain entry of the method table (methods, constants; never a userdata, so that any userdata found
// is an accessor). Accessors written in Lua, closures and missing keys are resolved each time.
void* ToPointer(lua_CFunction f) {
    void* p = nullptr;
    static_assert(sizeof p == sizeof f);
    std::memcpy(&p, &f, sizeof p);
    return p;
}
lua_CFunction ToFunction(void* p) {
    lua_CFunction f = nullptr;
    std::memcpy(&f, &p, sizeof f);
    return f;
}

// The cached accessor of the key at index 2, or null (then the cached entry, maybe nil, is pushed).
lua_CFunction CachedAccessor(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, kMembers);
    if (void* p = lua_touserdata(L, -1)) return ToFunction(p);
    return nullptr;
}

// A plain C function (no upvalues) at idx, or null.
lua_CFunction PlainCFunction(lua_State* L, int idx) {
    lua_CFunction f = lua_tocfunction(L, idx);
    if (f == nullptr) return nullptr;
    if (lua_getupvalue(L, idx, 1) != nullptr) {
        lua_pop(L, 1);
        return nullptr;
    }
    return f;
}

// cache[key at 2] = value at valueIdx.
void CacheMember(lua_State* L, int cache, int valueIdx) {
    valueIdx = valueIdx < 0 ? lua_gettop(L) + valueIdx + 1 : valueIdx;
    if (CacheHasRoom(L, cache)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, valueIdx);
        lua_rawset(L, cache);
    }
}

// Looks prefix..key (key at index 2) up in the method table, following its metatable chain. Leaves
// the entry on the stack and returns whether it is a function.
bool PushAccessor(lua_State* L, const char* prefix) {
    PushPrefixedKey(L, kKeys, 2, prefix);
    lua_gettable(L, kMethods);
    return lua_isfunction(L, -1);
}

// Resolves the accessor prefix..key (key at index 2) and caches it when it is a plain C function.
// Returns that function, else null with the accessor (a function or not) on the stack.
lua_CFunction ResolveAccessor(lua_State* L, const char* prefix) {
    if (!PushAccessor(L, prefix)) return nullptr;
    lua_CFunction f = PlainCFunction(L, -1);
    if (f == nullptr) return nullptr;
    lua_pop(L, 1);
    lua_pushlightuserdata(L, ToPointer(f));
    CacheMember(L, kMembers, -1);
    lua_pop(L, 1);
    return f;
}

// obj.key: mt.get_key(obj), else mt.key. Static (Class.key): mt.get_key(), else mt.key.
// A cached accessor runs in this frame: for an object it sees the object at 1 (the key and the
// cache entry above it are never read by an accessor), for a class table no arguments.
template <bool Static>
int Index(lua_State* L) {
    if (lua_CFunction f = CachedAccessor(L)) {
        if (Static) lua_settop(L, 0);
        return f(L);
    }
    if (!lua_isnil(L, -1)) return 1;
    lua_settop(L, 2);
    if (lua_type(L, 2) == LUA_TSTRING) {
        if (lua_CFunction f = ResolveAccessor(L, "get_")) {
            lua_settop(L, Static ? 0 : 1);
            return f(L);
        }
        if (lua_isfunction(L, -1)) {  // an accessor written in Lua
            if (!Static) lua_pushvalue(L, 1);
            lua_call(L, Static ? 0 : 1, 1);
            return 1;
        }
        lua_settop(L, 2);
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, kMethods);
    const int t = lua_type(L, -1);
    if (lua_type(L, 2) == LUA_TSTRING && t != LUA_TNIL && t != LUA_TUSERDATA && t != LUA_TLIGHTUSERDATA)
        CacheMember(L, kMembers, -1);
    return 1;
}

// obj.key = value: mt.set_key(obj, value); an error when there is no setter. A setter with an
// assigner (exp_register_assigner) is cached as that assigner and runs in this frame on the stack
// as Lua passed it (obj, key, value); other C setters are cached in a second table (upvalue 4) and
// run in this frame with (obj, value).
constexpr int kPlainSetters = lua_upvalueindex(4);
const char kAssignersKey[] = "varnel.assigners";

int ObjectNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, kMembers);
    if (void* p = lua_touserdata(L, -1)) {
        ToFunction(p)(L);
        return 0;
    }
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_rawget(L, kPlainSetters);
    lua_CFunction f = ToFunction(lua_touserdata(L, -1));
    lua_settop(L, 3);
    if (f == nullptr) {
        if (lua_type(L, 2) != LUA_TSTRING)
            return luaL_error(L, "field or property of type %s does not exist", luaL_typename(L, 2));
        if (!PushAccessor(L, "set_"))
            return luaL_error(L, "field or property %s does not exist or is read-only", lua_tostring(L, 2));
        f = PlainCFunction(L, -1);
        if (f == nullptr) {  // written in Lua, or a closure
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            return 0;
        }
        lua_CFunction assign = nullptr;
        lua_getfield(L, LUA_REGISTRYINDEX, kAssignersKey);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, ToPointer(f));
            lua_rawget(L, -2);
            assign = ToFunction(lua_touserdata(L, -1));
        }
        lua_settop(L, 3);
        if (assign != nullptr) {
            lua_pushlightuserdata(L, ToPointer(assign));
            CacheMember(L, kMembers, -1);
            lua_settop(L, 3);
            assign(L);
            return 0;
        }
        lua_pushlightuserdata(L, ToPointer(f));
        CacheMember(L, kPlainSetters, -1);
        lua_settop(L, 3);
    }
    lua_remove(L, 2);  // obj, value
    f(L);
    return 0;
}

// Class.key = value: mt.set_key(value), else stored in the class table.
int StaticNewIndex(lua_State* L) {
    lua_CFunction f = CachedAccessor(L);
    lua_settop(L, 3);
    if (f == nullptr && lua_type(L, 2) == LUA_TSTRING) {
        f = ResolveAccessor(L, "set_");
        if (f == nullptr) {
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 3);
                lua_call(L, 1, 0);
                return 0;
            }
            lua_settop(L, 3);
        }
    }
    if (f == nullptr) {
        lua_rawset(L, 1);
        return 0;
    }
    lua_replace(L, 1);  // value, key
    lua_settop(L, 1);
    f(L);
    return 0;
}

template <lua_CFunction F, const char* CacheName, int MemberCaches = 1>
int MakeAccessor(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    PushKeyCache(L, CacheName);
    for (int i = 0; i < MemberCaches; ++i) PushNewCache(L);
    lua_pushcclosure(L, F, 2 + MemberCaches);
    return 1;
}

}  // namespace

extern "C" {

void exp_init_VimbraLog(VimbraLogCallback callback) { g_log.store(callback); }

void exp_init_VimbraException(VimbraExceptionCallback callback) { g_exception.store(callback); }

void exp_clear_luastate(void) { g_state.store(nullptr); }

void exp_setup_luastate(lua_State* L) {
    if (L == nullptr) {
        NativeLog(0, "exp_setup_luastate: no state");
        return;
    }
    int top = lua_gettop(L);
    try {
    lua_pushcfunction(L, (MakeAccessor<Index<false>, kGetCacheKey>));
    lua_setglobal(L, "cs_index");
    lua_pushcfunction(L, (MakeAccessor<ObjectNewIndex, kSetCacheKey, 2>));
    lua_setglobal(L, "cs_newindex");
    lua_pushcfunction(L, (MakeAccessor<Index<true>, kGetCacheKey>));
    lua_setglobal(L, "csmt_index");
    lua_pushcfunction(L, (MakeAccessor<StaticNewIndex, kSetCacheKey>));
    lua_setglobal(L, "csmt_newindex");
    } catch (const std::exception& e) {
        NativeException(e.what());
    }
    lua_settop(L, top);
    g_state.store(L);
}

void exp_register_assigner(lua_State* L, lua_CFunction setter, lua_CFunction assigner) {
    if (L == nullptr || setter == nullptr || assigner == nullptr) return;
    lua_getfield(L, LUA_REGISTRYINDEX, kAssignersKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kAssignersKey);
    }
    lua_pushlightuserdata(L, ToPointer(setter));
    lua_pushlightuserdata(L, ToPointer(assigner));
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void exp_reset_accessor_caches(lua_State* L) {
    if (L == nullptr) return;
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kCacheListKey);
    if (lua_istable(L, -1)) {
        const int list = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, list) != 0) {
            lua_pop(L, 1);
            const int cache = lua_gettop(L);
            lua_pushnil(L);
            while (lua_next(L, cache) != 0) {  // clearing fields while traversing is allowed
                lua_pop(L, 1);
                lua_pushvalue(L, -1);
                lua_pushnil(L);
                lua_rawset(L, cache);
            }
            lua_pushvalue(L, cache);
            lua_pushinteger(L, 0);
            lua_rawset(L, list);
        }
    }
    lua_settop(L, top);
}

int32_t exp_assetbundle_secret1(void) { return VARNEL_SECRET1; }
int32_t exp_assetbundle_secret2(void) { return VARNEL_SECRET2; }
int32_t exp_assetbundle_secret3(void) { return VARNEL_SECRET3; }
int32_t exp_assetbundle_secret4(void) { return VARNEL_SECRET4; }

void lua_pushstdcallcfunction(lua_State* L, lua_CFunction function) { lua_pushcfunction(L, function); }

int luaL_loadbufferPtr(lua_State* L, const char* buffer, size_t size, const char* name) {
    return luaL_loadbuffer(L, buffer, size, name);
}

}  // extern "C"
