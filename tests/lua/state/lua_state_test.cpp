// The Lua state in a real state: shell globals, the script searcher, the calling conventions.
#include "boot/config/ec_global.h"
#include "lua_fixture.h"

namespace {

using engine::LogType;

TEST_F(LuaFixture, StateIsPrepared) {
    EXPECT_TRUE(state->IsComplete());
    // A flag in the registry under this string key marks the state as set up; it is read directly,
    // so it has to be popped again.
    lua_getfield(L, LUA_REGISTRYINDEX, "LUAINTERFACE LOADED");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Eval("type(createcstable)"), "function");
    EXPECT_EQ(Eval("type(Debug.GetObjectCount)"), "function");
    EXPECT_TRUE(state->Preload());
    EXPECT_EQ(Eval("_Vector3Ctor_(1, 2, 3)"), "Vector3(1, 2, 3)");
    // The arguments are x, y, width, height, so the third one comes back as width.
    EXPECT_EQ(Eval("_RectCtor_(1, 2, 3, 4).width"), "3");
}

TEST_F(LuaFixture, NativeLibraryMessagesReachTheEngineLog) {
    exp_setup_luastate(nullptr);  // the library reports it with log type 0
    EXPECT_EQ(Texts(LogType::Error), std::vector<std::string>{"exp_setup_luastate: no state"});
}

TEST_F(LuaFixture, PrintAndWarnJoinWithTabs) {
    Run("print(1, nil, 'x')");
    Run("warn('w', 2)");
    Run("print()");
    auto info = Texts(LogType::Log);
    // warn goes to its own log type, so three calls leave two Log entries. print() without
    // arguments still logs the bare prefix.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "LUA: 1\tnil\tx");
    EXPECT_EQ(info[1], "LUA: ");
    EXPECT_EQ(Texts(LogType::Warning), std::vector<std::string>{"LUA: w\t2"});
    // A tostring that gives no text: the argument contributes nothing, the separator stays.
    Run("local t = tostring; tostring = function(v) if v == 'bad' then return nil end return t(v) end "
        "print('a', 'bad', 'b') tostring = t");
    EXPECT_EQ(Texts(LogType::Log).back(), "LUA: a\t\tb");
    // The missing text is reported as a separate error, once, while the joined line is still
    // printed.
    EXPECT_EQ(Texts(LogType::Error), std::vector<std::string>{"lua print return null....  *******************************"});
}

TEST_F(LuaFixture, PcallLoadfileDofileDebug) {
    // pcall puts true before the three results of the function, which makes 4.
    EXPECT_EQ(Eval("select('#', pcall(function(a, b) return a, b, 3 end, 1, 2))"), "4");
    // Level 0 keeps Lua from adding a position, so the message can be compared exactly.
    EXPECT_EQ(Eval("select(2, pcall(error, 'boom', 0))"), "boom");
    // Calling pcall without a function raises an error itself instead of returning false. The six
    // characters are the prefix that Eval puts before an error.
    EXPECT_EQ(Eval("pcall()").substr(0, 6), "error:");
    EXPECT_EQ(Eval("loadfile('x.lua')"), "nil");
    // The first result of pcall is false; select(2, ...) skips it to reach the message.
    EXPECT_EQ(Eval("select(2, pcall(dofile))"), "1 param expected, got 0");
    EXPECT_EQ(Eval("pcall(dofile, 'x.lua')"), "false");
    // Four calls but one Log entry below: LogInfo(5) adds nothing to the log, as its argument is a
    // number.
    Run("Debug.LogError('e') Debug.LogWarning('w') Debug.LogInfo('i') Debug.LogInfo(5)");
    EXPECT_EQ(Texts(LogType::Error), std::vector<std::string>{"LuaError:e"});
    EXPECT_EQ(Texts(LogType::Warning), std::vector<std::string>{"LuaWarning:w"});
    EXPECT_EQ(Texts(LogType::Log), std::vector<std::string>{"[info] i"});
}

TEST_F(LuaFixture, SearcherReadsLooseScriptsInLocalMode) {
    Script("UI/Main.lua", "return { source = debug.getinfo(1, 'S').source }");
    // The dot in the module name becomes a folder separator, and the chunk is named by its path
    // relative to the Lua folder, not by the full path on disk.
    EXPECT_EQ(Eval("require('UI.Main').source"), "@UI/Main.lua");
    Script("Broken.lua", "return {");
    // A script that exists but does not compile makes require fail with the parser's message,
    // which names the file, rather than with "not found".
    std::string err = Eval("select(2, pcall(require, 'Broken'))");
    EXPECT_NE(err.find("Broken.lua"), std::string::npos) << err;
    EXPECT_NE(err.find("expected"), std::string::npos) << err;
}

TEST_F(LuaFixture, MissingModuleIsLoggedOnceAndRequireFailsWithItsName) {
    std::string err = Eval("select(2, pcall(require, 'No.Such'))");
    // The searcher's own text, "not found:" plus the module name, follows directly after the
    // standard start of the require message.
    EXPECT_NE(err.find("module 'No.Such' not found:No.Such"), std::string::npos) << err;
    auto errors = Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "lua file not found = " + ECGlobal::LuaPath() + "No/Such.lua");
}

TEST_F(LuaFixture, StandardSearchersFollowInTheirOrder) {
    // Lua 5.1 has four: preload, Lua files, C libraries, all-in-one.
    EXPECT_EQ(Eval("#package.loaders"), "5");
    EXPECT_EQ(Eval("package.loaders[1] ~= package.loaders[2]"), "true");
    Run("package.preload['pre.mod'] = function() return 'from preload' end");
    EXPECT_EQ(Eval("require 'pre.mod'"), "from preload");
    // The std folder lies beside Lua, not inside it, so the game's searcher cannot find the module
    // and the standard path searcher has to.
    Run("package.path = '" + (dir / "std/?.lua").string() + "'");
    dir.Write("std/stdmod.lua", "return 'from path'");
    EXPECT_EQ(Eval("require 'stdmod'"), "from path");
}

// A module missing from the game's scripts is never taken from the working folder.
TEST_F(LuaFixture, StandardSearchersNeverLookInTheWorkingFolder) {
    EXPECT_EQ(Eval("package.path"), ECGlobal::LuaPath() + "?.lua;" + ECGlobal::LuaPath() + "?/init.lua");
    EXPECT_EQ(Eval("package.cpath"), "");
    const auto cwd = std::filesystem::current_path();
    dir.Write("std/planted.lua", "return 'planted'");
    // The working folder belongs to the whole process. It is put back before the checks, so a
    // failing expectation cannot leave later tests in a folder that is about to be deleted.
    std::filesystem::current_path(dir / "std");
    const std::string err = Eval("select(2, pcall(require, 'planted'))");
    std::filesystem::current_path(cwd);
    EXPECT_NE(err.find("not found"), std::string::npos) << err;
    EXPECT_EQ(err.find("no file './"), std::string::npos) << err;
    EXPECT_EQ(err.find("no file '/usr"), std::string::npos) << err;
    // Outside Local mode the scripts come from the bundle only.
    ECGlobal::m_LoadResourcesMode = ResourceMode::Internet;
    LuaState other;
    EXPECT_EQ(testing_support::LuaEval(other.L, "package.path .. '|' .. package.cpath", {"=eval", "error: "}), "|");
    ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
}

TEST_F(LuaFixture, SearcherAsksTheBundleInOtherModes) {
    std::vector<std::pair<std::string, std::string>> asked;
    LuaScriptLoader::SetBundleTextSource([&](const std::string& bundle, const std::string& asset)
                                             -> std::optional<std::string> {
        asked.emplace_back(bundle, asset);
        // The text starts with a UTF-8 byte order mark. The require below can succeed only if
        // those three bytes are not parsed as code.
        if (asset == "Assets/Lua/UI/Main.txt") return std::string("\xEF\xBB\xBFreturn debug.getinfo(1, 'S').source");
        return std::nullopt;
    });
    for (ResourceMode mode : {ResourceMode::Internet, ResourceMode::LocalSimulate}) {
        ECGlobal::m_LoadResourcesMode = mode;
        // require caches its result in package.loaded. Without this line the second mode would
        // return the cached value and never ask the bundle.
        Run("package.loaded['UI.Main'] = nil");
        EXPECT_EQ(Eval("require 'UI.Main'"), "@Assets/Lua/UI/Main.txt");
    }
    // One request for each of the two modes. The lookup of 'Gone' comes later, so it is not in
    // this count.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, "ab_lua");
    EXPECT_NE(Eval("select(2, pcall(require, 'Gone'))").find("not found:Gone"), std::string::npos);
    EXPECT_EQ(Texts(LogType::Error).back(), "lua file not found = Assets/Lua/Gone.txt");
    ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
}

TEST_F(LuaFixture, PCallAndCallStackEffects) {
    // It stays at the bottom throughout, so each depth below is one more than what the call itself
    // left behind.
    lua_pushinteger(L, 7);  // a caller's value
    Run("function fail() error('bad thing') end function ok(a) return a * 2 end");
    lua_getglobal(L, "fail");
    // On failure PCall replaces the function and its arguments with a single error text, so the
    // depth is the 7 plus that text. The same text, traceback included, goes to the log.
    EXPECT_FALSE(state->PCall(0, 1));
    ASSERT_EQ(lua_gettop(L), 2);
    std::string text = lua_tostring(L, -1);
    EXPECT_NE(text.find("bad thing"), std::string::npos);
    EXPECT_NE(text.find("stack traceback:"), std::string::npos);
    EXPECT_EQ(Texts(LogType::Error).back(), text);
    lua_pop(L, 1);

    lua_getglobal(L, "fail");
    // Unlike PCall, Call leaves nothing on the stack when it fails; there is no text to pop.
    EXPECT_FALSE(state->Call(0));
    EXPECT_EQ(lua_gettop(L), 1);

    lua_getglobal(L, "ok");
    lua_pushinteger(L, 21);
    // 21 * 2 = 42 is left on top for the caller to pop.
    EXPECT_TRUE(state->PCall(1, 1));
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_pop(L, 1);

    lua_getglobal(L, "ok");
    lua_pushinteger(L, 1);
    // ok returns 2 here, but Call drops results, so the depth is back to 1 and the 7 is untouched.
    EXPECT_TRUE(state->Call(1));
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 7);

    // A non-string error value passes the handler unchanged.
    Run("function failt() error({}) end");
    lua_getglobal(L, "failt");
    EXPECT_FALSE(state->Call(0));
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaFixture, FunctionInfoNamesTheFailingCallback) {
    Run("function cb() error('cb failed', 0) end");
    lua_getglobal(L, "cb");
    // PCallWithFunctionInfo expects a second copy of the function below the one it calls. The call
    // consumes the upper copy; the lower one remains to be described if it fails.
    lua_pushvalue(L, -1);
    EXPECT_FALSE(state->PCallWithFunctionInfo(0, 0));
    // The lower copy and the error text.
    ASSERT_EQ(lua_gettop(L), 2);
    std::string text = lua_tostring(L, -1);
    EXPECT_EQ(text.rfind("cb failed\nstack traceback:", 0), 0u) << text;
    // FormatFunctionInfo is not defined in Lua yet, so a fixed fallback line ends the text instead
    // of a second error replacing the first.
    EXPECT_TRUE(text.ends_with("\ncallback: failed to call FormatFunctionInfo")) << text;
    lua_settop(L, 0);

    // Run names its chunks "test", which Lua shortens to [string "test"]; that is the source both
    // checks below expect for cb.
    Run("function FormatFunctionInfo(f) return 'fn@' .. debug.getinfo(f, 'S').short_src end");
    lua_getglobal(L, "cb");
    lua_pushvalue(L, -1);
    EXPECT_FALSE(state->PCallWithFunctionInfo(0, 0));
    EXPECT_TRUE(std::string(lua_tostring(L, -1)).ends_with("\ncallback: fn@[string \"test\"]"));
    lua_settop(L, 0);

    lua_getglobal(L, "print");
    lua_pushvalue(L, -1);
    EXPECT_TRUE(state->PCallWithFunctionInfo(0, 0));
    // With success and no results, just the lower copy is left, and the caller has to remove it.
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    lua_getglobal(L, "cb");
    // luaL_ref pops the function, so the depth of 0 at the end shows that the lookup by reference
    // cleans up after itself.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(state->GetRegistryFunctionInfo(ref), "fn@[string \"test\"]");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaFixture, DoStringRestoresTheStack) {
    lua_pushinteger(L, 1);
    // The three return values are discarded, leaving the caller's 1 alone on the stack.
    EXPECT_TRUE(state->DoString("return 1, 2, 3"));
    EXPECT_FALSE(state->DoString("return +"));
    EXPECT_TRUE(Texts(LogType::Error).empty());  // compile errors are the caller's to report
    // A runtime error, unlike the compile error above, is logged by DoString itself, hence exactly
    // one entry.
    EXPECT_FALSE(state->DoString("error('x')"));
    EXPECT_EQ(Texts(LogType::Error).size(), 1u);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaFixture, PanicBecomesAHostException) {
    // No protected call surrounds this, so lua_error ends in the panic handler, which throws
    // instead of letting Lua exit the process.
    lua_pushstring(L, "outside");
    try {
        lua_error(L);
        FAIL() << "lua_error returned";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "unprotected error in call to Lua API (outside)");
#if defined(ECS_LUAJIT)
    } catch (...) {
        // LuaJIT unwinds to the nearest catch (...) (here the test framework's is further up, so
        // the panic handler is not reached); the message stays on the Lua stack.
        EXPECT_STREQ(lua_tostring(L, -1), "outside");
#endif
    }
    // The state stays usable.
    lua_settop(L, 0);
    EXPECT_TRUE(state->DoString("x = 1"));
}

TEST_F(LuaFixture, SetFuncsReusesTheTableAndKeepsTheStack) {
    Run("Util = { keep = 1 }");
    static const LuaL_Reg funcs[] = {{"Two", [](lua_State* s) {
                                          lua_pushinteger(s, 2);
                                          return 1;
                                      }}};
    lua_pushinteger(L, 9);
    // Three cases: Util exists and keeps its other fields, Fresh is created, and Odd holds a
    // number that gives way to a table. The sum is 1 + 2 + 2 + 2 = 7, and the three calls together
    // log one warning.
    LuaL_Reg::LuaL_SetFuncs(L, "Util", funcs, 1);
    LuaL_Reg::LuaL_SetFuncs(L, "Fresh", funcs, 1);
    Run("Odd = 3");
    LuaL_Reg::LuaL_SetFuncs(L, "Odd", funcs, 1);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(Eval("Util.keep + Util.Two() + Fresh.Two() + Odd.Two()"), "7");
    EXPECT_EQ(Texts(LogType::Warning).size(), 1u);
}

TEST_F(LuaFixture, CloseRunsCollectionAndLeavesNoHandle) {
    state->Close();
    EXPECT_EQ(state->L, nullptr);
    EXPECT_FALSE(state->DoString("x = 1"));
    EXPECT_FALSE(state->Call(0));
    // A second Close must do nothing, since L is already null.
    state->Close();
}

TEST_F(LuaFixture, StateTokensTellTheCurrentStateFromALaterOne) {
    // A token identifies one state for its lifetime: it is nonzero and stays the same when asked
    // for again.
    const std::uint64_t first = LuaStateToken(L);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(LuaStateToken(L), first);
    EXPECT_EQ(LuaStateToken(lua_newthread(L)), first);  // a coroutine shares its state's registry
    lua_pop(L, 1);
    EXPECT_FALSE(LuaStateIsCurrent(first));  // not wLua's state
    // Ownership moves to wLua, so state is null from here and TearDown has nothing left to close.
    // L still points at the same state until the Close below.
    wLua::L = std::move(state);
    EXPECT_TRUE(LuaStateIsCurrent(first));

    // Closed, then a new state (which may reuse the address): the old token is never current.
    wLua::L->Close();
    // wLua::L still holds the LuaState object here, but a closed one does not count as current.
    EXPECT_FALSE(LuaStateIsCurrent(first));
    wLua::L = std::make_unique<LuaState>();
    EXPECT_FALSE(LuaStateIsCurrent(first));
    // Even if the allocator hands out the old address again, the new state gets a different token,
    // which is why tokens are compared and not pointers.
    const std::uint64_t second = LuaStateToken(wLua::L->L);
    EXPECT_NE(second, first);
    EXPECT_TRUE(LuaStateIsCurrent(second));
    EXPECT_FALSE(LuaStateIsCurrent(first));
    // Zero stands for no state and never matches, even while a state is current.
    EXPECT_FALSE(LuaStateIsCurrent(0));
    wLua::L.reset();
    EXPECT_FALSE(LuaStateIsCurrent(second));
}

}  // namespace
