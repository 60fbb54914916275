#pragma once
// Varnel: the native runtime library. Lua 5.1 (or LuaJIT) with its full C API, plus the exports of
// the runtime itself: log and exception hooks, state preparation and the four bundle-key integers.
//
// Lua errors are C++ exceptions in both builds (Debian's C++ build of Lua 5.1, LuaJIT's unwinder), so
// host functions may keep objects with destructors on the stack across lua_error. A catch (...) in
// a host function must rethrow what it does not own.
#include <cstddef>
#include <cstdint>

#include <lua.hpp>

#if defined(_WIN32)
#define VARNEL_API __declspec(dllexport)
#else
#define VARNEL_API __attribute__((visibility("default")))
#endif

extern "C" {

// Log type: 0 error, 1 assertion, 2 warning, 3 information, 4 exception.
typedef void (*VimbraLogCallback)(int32_t type, const char* message);
typedef void (*VimbraExceptionCallback)(const char* message);

VARNEL_API void exp_init_VimbraLog(VimbraLogCallback callback);
VARNEL_API void exp_init_VimbraException(VimbraExceptionCallback callback);

// Forgets the prepared state (before a new one is prepared and after it is closed).
VARNEL_API void exp_clear_luastate(void);
// Prepares a new state: defines the globals cs_index, cs_newindex, csmt_index and csmt_newindex.
// cs_index(mt) returns the __index of a class table: obj.p calls mt.get_p(obj), obj.m gives mt.m
// (so obj:m(...) calls it); cs_newindex(mt): obj.p = v calls mt.set_p(obj, v). csmt_index(mt) and
// csmt_newindex(mt) do the same for static access through the class table: Class.p calls mt.get_p(),
// Class.p = v calls mt.set_p(v), and a name without a setter is stored in the class table itself.
// Lookups in mt follow its metatable chain (the proxies of the base types).
// Each accessor caches what a key resolved to (a host accessor function, called directly, or the
// plain entry, such as a method), so a method table and its chain are read once per key: a change
// to an entry of mt or of its bases, or to the chain, after the key was used is seen only after
// exp_reset_accessor_caches(L). Accessors written in Lua and missing keys are looked up every time.
VARNEL_API void exp_setup_luastate(lua_State* L);
// Declares assigner as the form of the C function setter that obj.key = value may call directly: it
// takes (obj, key, value) where setter takes (obj, value), and does the same.
VARNEL_API void exp_register_assigner(lua_State* L, lua_CFunction setter, lua_CFunction assigner);
// Makes every accessor of the state forget its cached members (after method tables changed).
VARNEL_API void exp_reset_accessor_caches(lua_State* L);

// The four integers of the bundle key (build settings of this library).
VARNEL_API int32_t exp_assetbundle_secret1(void);
VARNEL_API int32_t exp_assetbundle_secret2(void);
VARNEL_API int32_t exp_assetbundle_secret3(void);
VARNEL_API int32_t exp_assetbundle_secret4(void);

// lua_pushcfunction as an exported function.
VARNEL_API void lua_pushstdcallcfunction(lua_State* L, lua_CFunction function);
// luaL_loadbuffer over a buffer given by address.
VARNEL_API int luaL_loadbufferPtr(lua_State* L, const char* buffer, size_t size, const char* name);

}  // extern "C"
