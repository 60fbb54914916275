#pragma once
// LuaState: the one Lua state of the process, its shell globals (print, warn, pcall, loadfile, dofile,
// createcstable, Debug), the script searcher in front of package.loaders, and the calling conventions
// every part of the shell uses to call Lua:
//   Call(nArgs)        event calls: on error logs the message (with traceback) and pops it.
//   PCall(n, nResults) on error logs it and leaves it on the stack; false.
// wLua::L holds the state while the game runs (none before start and after release).
//
// Scripts: require(name) looks first in LuaScriptLoader (below), then in the standard searchers.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lua/state/lua_static.h"

// What a Lua panic (an error outside any protected call) becomes:
// "unprotected error in call to Lua API (<message>)".
class LuaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where require finds scripts, by the current resource mode (ECGlobal::m_LoadResourcesMode). In Local mode: <ECGlobal::LuaPath()><name with "/">.lua, chunk
// "@<name>.lua". In the other modes: the text asset "Assets/Lua/<name>.txt" of the bundle
// ECGlobal::m_luaAssetBundle, asked of the bundle text source (the asset bundle loader connects it),
// chunk "@Assets/Lua/<name>.txt".
class LuaScriptLoader {
public:
    // Returns the bytes of an asset of a loaded bundle, or nullopt when there is no such asset.
    using BundleTextSource =
        std::function<std::optional<std::string>(const std::string& bundleName, const std::string& assetName)>;

    static void SetBundleTextSource(BundleTextSource source);

    // The package.loaders entry.
    static int Searcher(lua_State* L);
};

class LuaState {
public:
    static const char* const mtindex2;  // defines createcstable
    static const char* const preload;   // requires Types.Vector and Types.Rect

    // Builds the state (standard libraries, shell globals, handler, createcstable, Debug, searcher).
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L = nullptr;  // null when closed
    int errorFuncRef = LUA_NOREF;

    // False when createcstable could not be set up ("Init mtindex error"): no Debug, no searcher.
    bool IsComplete() const { return m_complete; }

    bool Preload();
    bool DoString(std::string_view chunk, const char* chunkName = "chunk");
    bool PCall(int nArgs, int nResults);
    bool Call(int nArgs);
    // For a function pushed twice: on failure the error becomes "<error>\ncallback: <function info>".
    // Does not log; the lower copy stays on the stack in both cases.
    bool PCallWithFunctionInfo(int nArgs, int nResults);
    // Consumes the function on top; FormatFunctionInfo(f) as text.
    std::string GetFunctionInfo();
    std::string GetRegistryFunctionInfo(int ref);

    void Close();

private:
    int ProtectedCall(int nArgs, int nResults);
    bool m_complete = false;
};

struct wLua {
    static inline std::unique_ptr<LuaState> L;
};

// A process-unique token (never 0) of L's state, kept in its registry and made on first use; a new
// state at a freed state's address gets a new one. LuaStateIsCurrent: wLua's open state has that token.
std::uint64_t LuaStateToken(lua_State* L);
bool LuaStateIsCurrent(std::uint64_t token);

// The native runtime library's hooks into the engine log (ANativeRuntime.Init).
class ANativeRuntime {
public:
    // Types 2 -> warning, 3 -> information, 0, 1 and 4 -> error; other types are ignored.
    // Exceptions are logged as errors.
    static void Init();
};
