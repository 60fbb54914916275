/*
 * Builds, runs and closes the Lua state of the game. The constructor replaces some globals, stores
 * the traceback handler, adds the Debug functions and puts its own script searcher ahead of the
 * standard ones; m_complete is set only when its end is reached. Host code then calls Lua through
 * PCall, Call, PCallWithFunctionInfo and DoString, which all go through ProtectedCall and its
 * traceback handler. The token functions at the end let holders of registry references tell
 * whether the state those came from is still the current one.
 */
#include "lua/state/lua_state.h"

#include <atomic>

#include "boot/config/ec_global.h"
#include "engine/log/log.h"
#include "lua/state/stack_check.h"
#include "util/file/read_file.h"
#include "util/text/utf.h"

const char* const LuaState::mtindex2 =
    "\nfunction createcstable(mt,cst,csmt)\n\tcst.__index  =   cs_index(mt)\n\tcst.__newindex = cs_newindex(mt)\n"
    "\tcsmt.__index = csmt_index(mt)\n\tcsmt.__newindex = csmt_newindex(mt);\nend\n";
const char* const LuaState::preload = "\n\t\t\trequire 'Types.Vector'\n\t\t\trequire 'Types.Rect' ";

namespace {

std::string ToText(lua_State* L, int index) {
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    if (s != nullptr) return std::string(s, len);
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// ---- shell globals -------------------------------------------------------------------------

int PanicHandler(lua_State* L) {
    // Lua ends the process when a panic function returns, so this one leaves by an exception.
    throw LuaException("unprotected error in call to Lua API (" + ToText(L, -1) + ")");
}

std::string JoinArguments(lua_State* L, const char* nullMessage) {
    int n = lua_gettop(L);
    std::string line;
    // The argument count is taken before tostring is pushed, so the arguments stay at 1 to n and
    // tostring sits on top. print(1, nil, 'a') gives the three texts 1, nil and a with tabs
    // between.
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        if (s != nullptr) {
            line.append(s, len);
        } else {
            engine::Log::Error(nullMessage);
        }
        lua_pop(L, 1);
        if (i < n) line += '\t';
    }
    lua_pop(L, 1);
    return line;
}

template <void (*LogFn)(std::string_view)>
int LogArguments(lua_State* L, const char* nullMessage) {
    LogFn("LUA: " + JoinArguments(L, nullMessage));
    return 0;
}
int Print(lua_State* L) {
    return LogArguments<&engine::Log::Info>(L, "lua print return null....  *******************************");
}
int Warn(lua_State* L) {
    return LogArguments<&engine::Log::Warning>(L, "lua warn return null....  *******************************");
}

int PCallGlobal(lua_State* L) {
    luaL_checkany(L, 1);
    // Keeps the results of the standard pcall: for pcall(f, a), f is called with one argument, and
    // if it returns x and y the stack becomes true, x, y and 3 is returned. A failure gives false
    // and the error value.
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

// Scripts load code through require only: there is no file source for loadfile and dofile.
int LoadFile(lua_State* L) {
    lua_pushnil(L);
    lua_pushstring(L, "loadfile: scripts are loaded with require");
    return 2;
}

int DoFile(lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushstring(L, "1 param expected, got 0");
        return lua_error(L);
    }
    return luaL_error(L, "dofile: cannot load '%s': scripts are loaded with require", luaL_optstring(L, 1, "?"));
}

int TracebackHandler(lua_State* L) {
    lua_settop(L, 1);
    if (lua_isstring(L, 1)) {  // else not a string or a number: unchanged
        lua_getglobal(L, "debug");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "traceback");
            lua_remove(L, -2);
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 1);
                // Level 2 leaves this handler and debug.traceback itself out of the trace.
                lua_pushinteger(L, 2);
                lua_call(L, 2, 1);
                return 1;
            }
        }
        lua_settop(L, 1);
    }
    lua_pushvalue(L, 1);
    return 1;
}

int DebugGetObjectCount(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(LuaStatic::objs().size()));
    return 1;
}

template <void (*LogFn)(std::string_view)>
int DebugLog(lua_State* L, const char* prefix) {
    if (lua_type(L, 1) == LUA_TSTRING) LogFn(std::string(prefix) + lua_tostring(L, 1));
    return 0;
}
int DebugLogError(lua_State* L) { return DebugLog<&engine::Log::Error>(L, "LuaError:"); }
int DebugLogWarning(lua_State* L) { return DebugLog<&engine::Log::Warning>(L, "LuaWarning:"); }
int DebugLogInfo(lua_State* L) { return DebugLog<&engine::Log::Info>(L, "[info] "); }

// ---- script searcher -------------------------------------------------------------------------

struct LoaderConfig {
    LuaScriptLoader::BundleTextSource bundleSource;
};

LoaderConfig& Loader() {
    static LoaderConfig config;
    return config;
}

bool ReadWholeFile(const std::string& path, std::string* out) { return util::file::ReadWholeFile(path, *out); }

}  // namespace

void LuaScriptLoader::SetBundleTextSource(BundleTextSource source) { Loader().bundleSource = std::move(source); }

// For 'Types.Vector' it loads LuaPath() + 'Types/Vector.lua' in Local mode and the asset
// 'Assets/Lua/Types/Vector.txt' otherwise.
int LuaScriptLoader::Searcher(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    for (char& c : name)
        if (c == '.') c = '/';
    std::string bytes;
    std::string chunkName;
    if (ECGlobal::m_LoadResourcesMode == ResourceMode::Local) {
        const std::string path = ECGlobal::LuaPath() + name + ".lua";
        if (!ReadWholeFile(path, &bytes)) {
            engine::Log::Error("lua file not found = " + path);
            // require takes a returned string as a note that nothing was found, adds it to its
            // error text and asks the next searcher.
            lua_pushvalue(L, 1);
            return 1;
        }
        // The leading @ marks the chunk name as a file name, so messages and tracebacks show the
        // path instead of a piece of source.
        chunkName = "@" + name + ".lua";
    } else {
        const std::string asset = "Assets/Lua/" + name + ".txt";
        std::optional<std::string> text;
        if (const auto& source = Loader().bundleSource) text = source(ECGlobal::m_luaAssetBundle, asset);
        if (!text) {
            engine::Log::Error("lua file not found = " + asset);
            lua_pushvalue(L, 1);
            return 1;
        }
        bytes = std::move(*text);
        chunkName = "@" + asset;
    }
    std::string_view code = util::text::WithoutByteOrderMark(bytes);
    if (luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()) != 0) {
        // A compile error makes require fail with the compiler's message.
        return lua_error(L);
    }
    return 1;
}

// ---- LuaState --------------------------------------------------------------------------------

LuaState::LuaState() {
    L = luaL_newstate();
    if (L == nullptr) throw LuaException("cannot create a Lua state");
    luaL_openlibs(L);

    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "LUAINTERFACE LOADED");

    lua_atpanic(L, &PanicHandler);

    const std::pair<const char*, lua_CFunction> globals[] = {
        {"warn", &StackChecked<&Warn>},  // pcall returns its whole stack
        {"print", &StackChecked<&Print>}, {"pcall", &PCallGlobal},
        {"loadfile", &StackChecked<&LoadFile>}, {"dofile", &StackChecked<&DoFile>}};
    for (auto& [name, fn] : globals) {
        lua_pushcfunction(L, fn);
        lua_setglobal(L, name);
    }

    lua_pushcfunction(L, &StackChecked<&TracebackHandler>);
    errorFuncRef = luaL_ref(L, LUA_REGISTRYINDEX);

    if (luaL_loadbuffer(L, mtindex2, std::char_traits<char>::length(mtindex2), "mtindex2") != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        engine::Log::Info("Init mtindex error");
        lua_settop(L, 0);
        return;
    }

    static const LuaL_Reg debugFuncs[] = {{"GetObjectCount", &StackChecked<&DebugGetObjectCount>},
                                          {"LogError", &StackChecked<&DebugLogError>},
                                          {"LogWarning", &StackChecked<&DebugLogWarning>},
                                          {"LogInfo", &StackChecked<&DebugLogInfo>}};
    LuaL_Reg::LuaL_SetFuncs(L, "Debug", debugFuncs, std::size(debugFuncs));

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        int loaders = lua_gettop(L);
        // Copies from the top down so that no entry is overwritten before it has moved: with four
        // loaders, 4 goes to 5, then 3 to 4, 2 to 3 and 1 to 2. Slot 1 is then free for Searcher,
        // which is thus asked even before package.preload.
        for (int i = static_cast<int>(lua_objlen(L, loaders)); i >= 1; --i) {
            lua_rawgeti(L, loaders, i);
            lua_rawseti(L, loaders, i + 1);
        }
        lua_pushcfunction(L, &StackChecked<&LuaScriptLoader::Searcher>);
        lua_rawseti(L, loaders, 1);
    }
    // The standard searchers look only in the game's own script folder (Local mode) and never in
    // the working folder or for native libraries (LUA_PATH / LUA_CPATH and the built-in "./?.lua").
    const std::string own = ECGlobal::m_LoadResourcesMode == ResourceMode::Local
                                ? ECGlobal::LuaPath() + "?.lua;" + ECGlobal::LuaPath() + "?/init.lua"
                                : std::string();
    lua_getglobal(L, "package");
    lua_pushlstring(L, own.data(), own.size());
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_settop(L, 0);
    m_complete = true;
}

LuaState::~LuaState() { Close(); }

// The chunk uses require and so goes through Searcher: in bundle mode the text source has to be
// set before this call.
bool LuaState::Preload() { return DoString(preload, "chunk"); }

bool LuaState::DoString(std::string_view chunk, const char* chunkName) {
    if (L == nullptr) return false;
    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunkName) != 0) {
        lua_settop(L, top);
        return false;
    }
    bool ok = PCall(0, LUA_MULTRET);
    lua_settop(L, top);
    return ok;
}

// With f, a, b on the stack and nArgs 2, base is 1; the handler is slipped in there, giving
// handler, f, a, b. After the call it is removed from base, which leaves the results there, or the
// single error value.
int LuaState::ProtectedCall(int nArgs, int nResults) {
    int base = lua_gettop(L) - nArgs;
    lua_rawgeti(L, LUA_REGISTRYINDEX, errorFuncRef);
    lua_insert(L, base);
    int status = lua_pcall(L, nArgs, nResults, base);
    lua_remove(L, base);
    return status;
}

// After a failed call the error value is still on the stack and the caller has to remove it, as
// Call and DoString do.
bool LuaState::PCall(int nArgs, int nResults) {
    if (L == nullptr) return false;
    if (ProtectedCall(nArgs, nResults) != 0) {
        engine::Log::Error(ToText(L, -1));
        return false;
    }
    return true;
}

bool LuaState::Call(int nArgs) {
    if (L == nullptr) return false;
    if (!PCall(nArgs, 0)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// The caller pushes the function twice, below the arguments: f, f, args. The call uses up the
// upper copy; the lower one stays to be described after an error, when the stack ends as f, text.
// On success it is f followed by the results.
bool LuaState::PCallWithFunctionInfo(int nArgs, int nResults) {
    if (L == nullptr) return false;
    if (ProtectedCall(nArgs, nResults) == 0) return true;
    std::string error = ToText(L, -1);
    lua_pushvalue(L, -2);  // the lower copy of the function
    std::string info = GetFunctionInfo();
    lua_pop(L, 1);
    std::string text = error + "\ncallback: " + info;
    lua_pushlstring(L, text.data(), text.size());
    return false;
}

// Expects the function on top of the stack and takes it off, whether the lookup works or not.
std::string LuaState::GetFunctionInfo() {
    if (L == nullptr) return {};
    // The lookup runs inside the protected call too: a strict _G may raise on it.
    lua_pushcfunction(L, [](lua_State* S) {
        lua_getglobal(S, "FormatFunctionInfo");
        if (!lua_isfunction(S, -1)) return luaL_error(S, "no FormatFunctionInfo");
        lua_insert(S, 1);
        lua_call(S, lua_gettop(S) - 1, 1);
        return 1;
    });
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        lua_pop(L, 1);
        return "failed to call FormatFunctionInfo";
    }
    std::string info = ToText(L, -1);
    lua_pop(L, 1);
    return info;
}

// The stack ends as it began, since GetFunctionInfo removes the value pushed here; the reference
// itself is not released.
std::string LuaState::GetRegistryFunctionInfo(int ref) {
    if (L == nullptr) return {};
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return GetFunctionInfo();
}

void LuaState::Close() {
    if (L != nullptr) {
        lua_State* state = L;
        // Cleared first because lua_close runs finalizers: one that comes back to this object
        // finds no state and its calls are refused. It also makes a second Close, such as the
        // destructor's, do nothing.
        L = nullptr;
        lua_close(state);
    }
}

// ---- native runtime hooks ----------------------------------------------------------------------

namespace {
void NativeLog(int32_t type, const char* message) {
    std::string_view text = message ? message : "";
    switch (type) {
        case 2: engine::Log::Warning(text); break;
        case 3: engine::Log::Info(text); break;
        case 0:
        case 1:
        case 4: engine::Log::Error(text); break;
        default: break;
    }
}
void NativeException(const char* message) { engine::Log::Error(message ? message : ""); }
}  // namespace

void ANativeRuntime::Init() {
    exp_init_VimbraLog(&NativeLog);
    exp_init_VimbraException(&NativeException);
}

namespace {

constexpr char kStateTokenKey[] = "ecshell.stateToken";
// The first token is 1, so 0 can mean none. The counter is never reset, so a new state gets a
// number no earlier one had, even if it is created at the same address.
std::atomic<std::uint64_t> g_lastStateToken{0};

// The token in L's registry; 0 when it has none.
std::uint64_t ReadStateToken(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kStateTokenKey);
    const std::uint64_t token = lua_isnumber(L, -1) ? static_cast<std::uint64_t>(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    return token;
}

}  // namespace

// Made on first request and then kept. A coroutine shares the registry of its main thread, so it
// yields the same token.
std::uint64_t LuaStateToken(lua_State* L) {
    std::uint64_t token = ReadStateToken(L);
    if (token == 0) {
        token = ++g_lastStateToken;
        lua_pushnumber(L, static_cast<lua_Number>(token));
        lua_setfield(L, LUA_REGISTRYINDEX, kStateTokenKey);
    }
    return token;
}

// Answers false while no state is open and for token 0, so a holder that never took a token is
// never matched.
bool LuaStateIsCurrent(std::uint64_t token) {
    LuaState* state = wLua::L.get();
    return token != 0 && state && state->L && ReadStateToken(state->L) == token;
}
