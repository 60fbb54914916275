// EntryPoint with real scripts in the real state, driven frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "boot/config/ec_global.h"
#include "boot/entry/entry_point.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_manager.h"
#include "lua/module/shell_module.h"
#include "lua/state/lua_state.h"
#include "harness/player_harness.h"
#include "temp_dir.h"

namespace {

using engine::TouchPhase;

// Records every Lua global call as "<frame> <name> <args...>".
const char kMain[] = R"(
events = {}
function rec(name, ...)
  local parts = { tostring(Frame()), name }
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'table' then v = v.x .. ',' .. v.y end
    parts[#parts + 1] = tostring(v)
  end
  events[#events + 1] = table.concat(parts, ' ')
end
function StartGame() rec('StartGame') end
function TickGame(dt) rec('TickGame') if failTick then error('tick failed') end end
function LateTickGame(dt) rec('LateTickGame') end
function ReleaseGame() rec('ReleaseGame') end
function OnClickScreen(b) rec('OnClickScreen', b) end
function OnDragScreen() rec('OnDragScreen') end
function OnMultiTouchBegin(a, b) rec('OnMultiTouchBegin', a, b) end
function OnMultiTouchMove(a, b) rec('OnMultiTouchMove', a, b) end
function OnMultiTouchPrepareEnd(a, b) rec('OnMultiTouchPrepareEnd', a, b) end
function OnMultiTouchEnd() rec('OnMultiTouchEnd') end
function OnApplicationPause(p) rec('OnApplicationPause', p) end
function OnApplicationFocus(f) rec('OnApplicationFocus', f) end
function OnSceneLoaded(n) rec('OnSceneLoaded', n) end
function OnVimbraLog(text, stack, kind)
  if text:find('^probe') then rec('OnVimbraLog', text, kind) print('echo ' .. text) end
end
)";

// The returned function is polled once per frame until it gives true. The counter makes the first
// three polls return false and the fourth true (4 > 3), so StartGame has to wait through four
// recorded "preload" events. Start-up tests that expect exact frame numbers depend on this count.
const char kPreload[] = R"(
require 'main'
rec('require')
local calls = 0
return function()
  calls = calls + 1
  rec('preload')
  return calls > 3
end
)";

// Lua calls this as Frame(), and rec() puts its result at the front of each event. The returned 1
// tells Lua that one value was pushed.
int FrameCount(lua_State* L) {
    lua_pushinteger(L, engine::Time::frameCount());
    return 1;
}

// The harness's game folder with the TempDir helpers the tests use.
struct GameDir {
    // Held by reference, so the harness has to outlive this object and be constructed before it.
    testing_support::PlayerHarness& h;
    std::filesystem::path operator/(const std::string& rel) const { return std::filesystem::path(h.gameDir()) / rel; }
    void Write(const std::string& rel, const std::string& text) const { h.Write(rel, text); }
};

// Stands in for the shell's modules: registers Frame when Lua starts, counts the ends of play.
class ProbeModule final : public ShellModule {
public:
    std::string_view Name() const override { return "probe"; }
    void OnLuaStart(lua_State* L) override {
        // Frame must be registered before main.lua records anything: rec() calls it first, and a
        // nil Frame would turn the first event into a Lua error.
        lua_register(L, "Frame", &FrameCount);
        luaStartFrame = engine::Time::frameCount();
    }
    void OnPlayEnd() override { ++playEnds; }
    int luaStartFrame = 0;
    int playEnds = 0;
};

class EntryPointTest : public ::testing::Test {
protected:
    // Builds a fresh game folder for each test: the demo's Types scripts together with the
    // recording main.lua and the polled preload.lua above. The scripts are in place before a test
    // calls Initialize, and tests that need other scripts overwrite or remove them afterwards.
    void SetUp() override {
        engine::Log::SetMainThread();
        engine::Log::SetConsole(getenv("ECS_TEST_LOG") != nullptr);
        RegisterBootComponents();
        std::filesystem::create_directories(dir / "Lua");
        std::filesystem::copy(testing_support::SourceDir() / "content/demo/Lua/Types", dir / "Lua/Types",
                              std::filesystem::copy_options::recursive);
        dir.Write("Lua/main.lua", kMain);
        dir.Write("Lua/preload.lua", kPreload);
        ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
        ep = EntryPoint::Instance();
    }
    // Works on whichever EntryPoint ep points to at the end, and also runs after tests that have
    // released the game themselves. wLua::L is global and outlives the fixture, so it is reset
    // here to keep a half-started state, such as one still waiting for preload, from reaching the
    // next test.
    void TearDown() override {
        ep->ReleaseGame();
        wLua::L.reset();
        engine::Log::SetConsole(true);
    }

    void Frame() { harness.Frame(); }
    // Starts the game and runs frames until StartGame ran.
    void Start() {
        // Initialize is a routine that advances with the frames, so the loop drives it until
        // m_bInited is set. With kPreload the start needs five frames; the limit of 10 turns a
        // start that hangs into a failed assertion instead of an endless loop.
        Frame();
        ep->StartRoutine(ep->Initialize());
        for (int i = 0; i < 10 && !ep->m_bInited; ++i) Frame();
        ASSERT_TRUE(ep->m_bInited);
        Events();  // forget start-up events
    }
    // Replaces the test's EntryPoint by the one of the demo's MainGame scene and runs frames until
    // that one started the game.
    void StartMainGame() {
        // The old entry point is destroyed at once, not at the end of a frame, so that Instance()
        // is free when the scene loads. While an instance exists, the EntryPoint of a newly loaded
        // scene does not take its place, as ReloadedMainGameKeepsTheRunningGame checks.
        ep->ReleaseGame();
        engine::Object::DestroyImmediate(ep->gameObject());
        std::filesystem::create_directories(dir / "resources/scenes");
        std::filesystem::copy(testing_support::SourceDir() / "content/demo/scenes/MainGame.json",
                              dir / "resources/scenes/MainGame.json");
        engine::Resources::ConfigureForGame(harness.gameDir());
        ASSERT_TRUE(harness.LoadScene("MainGame"));
        ep = EntryPoint::Instance();
        ASSERT_TRUE(harness.FramesUntil([&] { return ep->m_bInited; }, 20));
        Events();
    }
    // The events recorded since the last call.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        // After a release there is no Lua state, so the result is simply empty and callers need no
        // check of their own.
        lua_State* L = wLua::L ? wLua::L->L : nullptr;
        if (!L) return out;
        lua_getglobal(L, "events");
        // The events table stays at the top of the stack while each string is pushed above it,
        // copied into a std::string and popped again. The pop after the loop removes the table,
        // which leaves the stack as it was found; tests compare lua_gettop with 0.
        for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // Replacing the table is what makes each call return only new events. rec() looks up the
        // global by name on every call, so later events go to the new table.
        wLua::L->DoString("events = {}");
        return out;
    }
    // Events of the last frame without the frame number, without TickGame/LateTickGame.
    std::vector<std::string> InputEvents() {
        // Reads through Events() and therefore empties the record too. The result covers a single
        // frame only if the record was last emptied just before that frame. For example "7
        // OnClickScreen 0" becomes "OnClickScreen 0", while "7 TickGame" is dropped.
        std::vector<std::string> out;
        for (auto& e : Events()) {
            std::string rest = e.substr(e.find(' ') + 1);
            if (rest != "TickGame" && rest != "LateTickGame") out.push_back(rest);
        }
        return out;
    }

    // The order of these members matters, since they are constructed from top to bottom: dir keeps
    // a reference to harness, probe refers to the module inside modules, and active is built from
    // modules. They are destroyed in reverse after TearDown, so the release there still finds the
    // modules active.
    testing_support::PlayerHarness harness;
    GameDir dir{harness};
    engine::ModuleList modules;
    ProbeModule& probe = modules.Add<ProbeModule>();
    engine::ActiveModules active{modules};
    EntryPoint* ep = nullptr;
};

TEST_F(EntryPointTest, StartUpRunsInItsFramesAndStartGameWaitsForPreload) {
    Frame();  // frame 1
    ep->StartRoutine(ep->Initialize());
    ASSERT_TRUE(wLua::L);  // the state exists at once
    EXPECT_FALSE(ep->m_bInited);
    // Preload ran in this frame: the vector constructors exist.
    lua_getglobal(wLua::L->L, "_Vector2Ctor_");
    EXPECT_TRUE(lua_isfunction(wLua::L->L, -1));
    lua_pop(wLua::L->L, 1);
    // These eight frames are numbered 2 to 9. Frame 2 records nothing, and main.lua is first
    // required in frame 3.
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(probe.luaStartFrame, 2);
    // The fourth poll succeeds in frame 6 and StartGame follows in that same frame. TickGame's
    // turn has already passed by then, so frame 6 has only a LateTickGame and the first full pair
    // comes in frame 7.
    std::vector<std::string> expected = {
        "3 require", "3 preload", "4 preload", "5 preload", "6 preload", "6 StartGame", "6 LateTickGame",
        "7 TickGame", "7 LateTickGame", "8 TickGame", "8 LateTickGame", "9 TickGame", "9 LateTickGame",
    };
    EXPECT_EQ(Events(), expected);
    EXPECT_TRUE(ep->m_bInited);
    EXPECT_EQ(lua_gettop(wLua::L->L), 0);
}

TEST_F(EntryPointTest, NothingIsForwardedBeforeStart) {
    // This step never returns true, so the start stays pending while the Lua state exists.
    // main.lua is still required, so all handlers are defined: an empty record then means that
    // nobody called them, not that they were missing.
    dir.Write("Lua/preload.lua", "require 'main' return function() return false end");
    Frame();
    ep->StartRoutine(ep->Initialize());
    // Enough frames for main.lua to be loaded, which happens in the second frame after
    // StartRoutine.
    for (int i = 0; i < 4; ++i) Frame();
    engine::Input::InjectTouch(0, TouchPhase::Began, {1, 1});
    engine::Input::InjectTouch(1, TouchPhase::Began, {2, 2});
    Frame();
    ep->OnApplicationPause(true);
    ep->OnApplicationFocus(false);
    ep->OnSceneLoaded("Other");
    // The text starts with "probe" because the script's OnVimbraLog records only such messages;
    // any other text would leave the record empty even if it were forwarded.
    engine::Log::Info("probe before start");
    EXPECT_TRUE(Events().empty());
}

TEST_F(EntryPointTest, TouchesBecomeScreenEventsFrameByFrame) {
    Start();
    engine::Input::InjectTouch(0, TouchPhase::Began, {10, 20});
    engine::Input::InjectTouch(1, TouchPhase::Began, {30, 40});
    Frame();
    // Two fingers landing in one frame give a single click and the begin of the pair. rec() writes
    // a table argument as "x,y", so {10, 20} shows as 10,20.
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnClickScreen 0", "OnMultiTouchBegin 10,20 30,40"}));
    Frame();  // both stationary
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnMultiTouchMove 10,20 30,40"}));
    engine::Input::InjectTouch(1, TouchPhase::Moved, {35, 45});
    Frame();
    // One moving finger is enough for a drag, and the move event carries both current positions,
    // including that of the finger at rest.
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnDragScreen", "OnMultiTouchMove 10,20 35,45"}));
    engine::Input::InjectTouch(2, TouchPhase::Began, {99, 99});  // a third finger is not reported
    engine::Input::InjectTouch(0, TouchPhase::Moved, {12, 22});
    Frame();
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnDragScreen", "OnMultiTouchMove 12,22 35,45"}));
    engine::Input::InjectTouch(1, TouchPhase::Ended, {35, 45});
    Frame();
    // A finger that ends is still part of the pair during that frame, with its last position.
    // PrepareEnd takes the place of the move event there.
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnMultiTouchPrepareEnd 12,22 35,45"}));
    Frame();  // touches 0 and 2 remain: still two fingers, a new pair is not a new begin
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnMultiTouchMove 12,22 99,99"}));
    engine::Input::InjectTouch(0, TouchPhase::Canceled, {12, 22});
    Frame();  // cancelled: no PrepareEnd
    // The cancelled touch also counts for this frame. Only in the next one is a single finger
    // left, which brings OnMultiTouchEnd.
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnMultiTouchMove 12,22 99,99"}));
    Frame();
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnMultiTouchEnd"}));
    Frame();
    EXPECT_TRUE(InputEvents().empty());
    // A mouse press is reported through the same OnClickScreen event as a touch.
    engine::Input::InjectMouseButton(0, true, {5, 5});
    Frame();
    EXPECT_EQ(InputEvents(), (std::vector<std::string>{"OnClickScreen 0"}));
}

TEST_F(EntryPointTest, ApplicationEventsSceneLoadsAndLogMessagesAreForwarded) {
    dir.Write("resources/scenes/Battle.json", R"({"objects": [{"name": "Arena"}]})");
    engine::Resources::ConfigureForGame(harness.gameDir());
    Start();
    engine::Application::SetPaused(true);
    engine::Application::SetFocused(false);
    ASSERT_TRUE(harness.LoadScene("Battle"));
    EXPECT_FALSE(ep->IsDestroyed());  // the entry behaviour survives scene loads
    // The trailing 2 in the expected event is the number the script receives as the kind of a
    // Warning.
    engine::Log::Warning("probe warning");
    auto events = InputEvents();
    // The print inside OnVimbraLog is logged but not forwarded again.
    EXPECT_EQ(events, (std::vector<std::string>{"OnApplicationPause true", "OnApplicationFocus false",
                                                "OnSceneLoaded Battle", "OnVimbraLog probe warning 2"}));
}

TEST_F(EntryPointTest, LuaErrorsAreLoggedAndTheFrameGoesOn) {
    Start();
    std::vector<std::string> errors;
    // The listener writes into a local vector through a reference, and the log is global, so it
    // must be removed before the vector goes out of scope.
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
        if (m.type == engine::LogType::Error) errors.push_back(m.text);
    });
    wLua::L->DoString("failTick = true");
    Frame();
    Frame();
    engine::Log::RemoveListener(id);
    auto events = Events();
    // TickGame records its event before it raises, so two frames give TickGame and LateTickGame
    // twice. The LateTickGame at index 1 shows that the failed tick did not cut its own frame
    // short.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_NE(events[1].find("LateTickGame"), std::string::npos);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("tick failed"), std::string::npos);
    EXPECT_NE(errors[0].find("stack traceback:"), std::string::npos);
}

// A strict _G without OnVimbraLog raises on the lookup: the error is logged, and the script that
// printed goes on with its locals and its pcall intact.
TEST_F(EntryPointTest, FailingOnVimbraLogLookupLeavesTheRunningScriptIntact) {
    Start();
    // Messages logged by a log listener reach the log's sinks, not the listeners again: read the file.
    const auto logFile = dir / "run.log";
    ASSERT_TRUE(engine::Log::SetFile(logFile.string()));
    // The metatable is set last, when the other definitions are done. From then on reading an
    // undefined global raises, so the print in TickGame leads to a failing lookup of OnVimbraLog
    // while a and b are live on the Lua stack. If that error unwound TickGame or damaged its
    // stack, tickResult would be missing or differ from "xytrue".
    ASSERT_TRUE(wLua::L->DoString(R"(
        OnVimbraLog = nil
        function TickGame()
          local a, b = 'x', 'y'
          print('probe from tick')
          local ok = pcall(function() end)
          rawset(_G, 'tickResult', a .. b .. tostring(ok))
        end
        setmetatable(_G, { __index = function(_, k) error('undefined global ' .. k, 2) end })
    )"));
    const long errorsBefore = engine::Log::Count(engine::LogType::Error);
    Frame();
    engine::Log::SetFile("");
    lua_State* L = wLua::L->L;
    // A raw read skips __index. With lua_getglobal a missing tickResult would raise outside any
    // protected call, and Lua would panic and end the process instead of failing the expectation.
    lua_pushliteral(L, "tickResult");
    lua_rawget(L, LUA_GLOBALSINDEX);
    EXPECT_STREQ(lua_tostring(L, -1), "xytrue");
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_GE(engine::Log::Count(engine::LogType::Error), errorsBefore + 1);
    std::ifstream in(logFile);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("undefined global OnVimbraLog"), std::string::npos) << logged;
}

// Prints inside the script's ReleaseGame still reach OnVimbraLog, whether the release is asked by
// the host or by a script (then it runs when the script has returned).
TEST_F(EntryPointTest, PrintsDuringReleaseGameAreForwarded) {
    // Both passes share one EntryPoint. The first pass releases the game, so the second starts it
    // anew with Start(), which also exercises a restart after a release.
    for (bool fromScript : {false, true}) {
        SCOPED_TRACE(fromScript ? "from a script" : "from the host");
        if (!ep->m_bInited) Start();
        std::vector<std::string> heard;
        lua_State* L = wLua::L->L;
        // Lua gets only the raw address of the vector, as an upvalue of the closure. heard is
        // declared in the loop body and outlives the Lua state, which is gone before the vector is
        // compared.
        lua_pushlightuserdata(L, &heard);
        lua_pushcclosure(
            L,
            [](lua_State* S) {
                static_cast<std::vector<std::string>*>(lua_touserdata(S, lua_upvalueindex(1)))
                    ->push_back(lua_tostring(S, 1));
                return 0;
            },
            1);
        lua_setglobal(L, "Heard");
        lua_pushlightuserdata(L, ep);
        lua_pushcclosure(
            L,
            [](lua_State* S) {
                static_cast<EntryPoint*>(lua_touserdata(S, lua_upvalueindex(1)))->ReleaseGame();
                return 0;
            },
            1);
        lua_setglobal(L, "RequestRelease");
        // The script's ReleaseGame asks for another release while one is under way. That nested
        // request must not run the function again: heard has to hold exactly one "LUA: saving",
        // where "LUA: " is the prefix print adds in the log.
        ASSERT_TRUE(wLua::L->DoString(R"(
            function OnVimbraLog(text) Heard(text) end
            function ReleaseGame() print('saving') RequestRelease() end
        )"));
        if (fromScript) {
            ASSERT_TRUE(wLua::L->DoString("function TickGame() RequestRelease() end"));
            Frame();
        } else {
            ep->ReleaseGame();
        }
        EXPECT_FALSE(wLua::L);
        EXPECT_FALSE(ep->m_bInited);
        EXPECT_EQ(heard, std::vector<std::string>{"LUA: saving"});
    }
}

TEST_F(EntryPointTest, ReleaseGameTwice) {
    Start();
    std::vector<std::string> released;
    // Released does not exist yet at this point. Lua looks it up when the function body runs, so
    // it is enough to set the global before the release.
    wLua::L->DoString("function ReleaseGame() Released() end");
    lua_pushlightuserdata(wLua::L->L, &released);
    lua_pushcclosure(
        wLua::L->L,
        [](lua_State* L) {
            static_cast<std::vector<std::string>*>(lua_touserdata(L, lua_upvalueindex(1)))->push_back("ReleaseGame");
            return 0;
        },
        1);
    lua_setglobal(wLua::L->L, "Released");
    ep->ReleaseGame();
    EXPECT_FALSE(ep->m_bInited);
    EXPECT_FALSE(wLua::L);
    ep->ReleaseGame();
    // Still one entry after two calls, so the second release did not reach the script.
    EXPECT_EQ(released, std::vector<std::string>{"ReleaseGame"});
    // Nothing is forwarded afterwards, and nothing breaks.
    ep->OnApplicationPause(true);
    engine::Input::InjectTouch(0, TouchPhase::Began, {1, 1});
    Frame();
}

TEST_F(EntryPointTest, ReleaseAskedByAScriptWaitsUntilTheScriptReturned) {
    Start();
    lua_pushlightuserdata(wLua::L->L, ep);
    lua_pushcclosure(
        wLua::L->L,
        [](lua_State* L) {
            static_cast<EntryPoint*>(lua_touserdata(L, lua_upvalueindex(1)))->ReleaseGame();
            return 0;
        },
        1);
    lua_setglobal(wLua::L->L, "RequestRelease");
    // The request comes while TickGame is on the Lua stack. Closing the state right there would
    // free it under the running function, so the release has to wait until the script returns. The
    // checks after the frame show it has happened by then.
    wLua::L->DoString("function TickGame() RequestRelease() released_in_tick = true end");
    Frame();
    EXPECT_FALSE(ep->m_bInited);
    EXPECT_FALSE(wLua::L);
}

}  // namespace

namespace {

// The demo game's scripts start, tick and release without a Lua error.
TEST_F(EntryPointTest, DemoScriptsStartTickAndRelease) {
    // Clears the recording scripts from SetUp first, because a copy without an overwrite option
    // fails on files that already exist.
    std::filesystem::remove_all(dir / "Lua");
    std::filesystem::copy(testing_support::SourceDir() / "content/demo/Lua", dir / "Lua",
                          std::filesystem::copy_options::recursive);
    std::vector<engine::LogMessage> logs;
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) { logs.push_back(m); });
    Frame();
    ep->StartRoutine(ep->Initialize());
    for (int i = 0; i < 40; ++i) Frame();
    // The release comes before the listener is removed, so that the line logged by the script's
    // ReleaseGame is still collected.
    ep->ReleaseGame();
    engine::Log::RemoveListener(id);
    std::vector<std::string> lua;
    for (auto& m : logs) {
        EXPECT_NE(m.type, engine::LogType::Error) << m.text;
        // Keeps the word between the "LUA: " prefix and the next colon: in "LUA: StartGame: the
        // Lua side is running" that colon is at 14, and 14 - 5 = 9 characters give "StartGame".
        // With no second colon the length is huge and substr takes the rest of the line.
        if (m.text.rfind("LUA: ", 0) == 0) lua.push_back(m.text.substr(5, m.text.find(':', 5) - 5));
    }
    std::vector<std::string> expected = {"preload", "preload", "StartGame", "StartGame", "TickGame", "TickGame",
                                         "ReleaseGame"};
    EXPECT_EQ(lua, expected);
}

}  // namespace

namespace {

// The demo's MainGame scene starts the game; a quit releases it.
TEST_F(EntryPointTest, MainGameSceneStartsTheGameAndQuitReleasesIt) {
    // A failed ASSERT inside a helper only returns from the helper. This wrapper ends the test as
    // well, so it does not go on with an entry point that never started.
    ASSERT_NO_FATAL_FAILURE(StartMainGame());
    // The object sits in the scene that survives loads, which lets the game outlive MainGame.
    EXPECT_EQ(ep->gameObject()->scene(), engine::GameObject::kDontDestroyOnLoadScene);
    wLua::L->DoString("function ReleaseGame() print('released by quit') end");
    std::vector<std::string> info;
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) { info.push_back(m.text); });
    engine::Application::Quit();
    Frame();
    engine::Log::RemoveListener(id);
    EXPECT_FALSE(ep->m_bInited);
    EXPECT_FALSE(wLua::L);
    EXPECT_NE(std::find(info.begin(), info.end(), "LUA: released by quit"), info.end());
}

}  // namespace

namespace {

// Loading MainGame again while the game runs: its new EntryPoint does not start a second game, and
// the running one keeps its state.
TEST_F(EntryPointTest, ReloadedMainGameKeepsTheRunningGame) {
    ASSERT_NO_FATAL_FAILURE(StartMainGame());
    // Kept only to compare addresses later and never dereferenced, so it does no harm if the state
    // has been replaced.
    LuaState* running = wLua::L.get();
    ASSERT_TRUE(harness.LoadScene("MainGame"));
    // A start takes five frames with kPreload, so eight are enough for a second StartGame to show
    // up in the record if the new EntryPoint began one.
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(EntryPoint::Instance(), ep);
    EXPECT_TRUE(ep->m_bInited);
    EXPECT_EQ(wLua::L.get(), running);
    auto events = Events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.find("StartGame") != std::string::npos; }),
              0);
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                           [](const std::string& e) { return e.find("OnSceneLoaded MainGame") != std::string::npos; }),
              events.end());
    // A quit ends play once, from the instance.
    engine::Application::Quit();
    Frame();
    // The count runs from the beginning of the test. Neither the release of the unstarted entry
    // point in StartMainGame nor the second EntryPoint adds to it.
    EXPECT_EQ(probe.playEnds, 1);
    EXPECT_FALSE(wLua::L);
}

}  // namespace

namespace {

// Optional globals the shell calls every frame: a missing one is named and reported once.
TEST_F(EntryPointTest, MissingGlobalsAreNamedOnce) {
    Start();
    // Covers both ways a global can be unusable: absent, and present with a type that is not a
    // function.
    wLua::L->DoString("LateTickGame = nil OnClickScreen = 5");
    std::vector<std::string> lines;
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) { lines.push_back(m.text); });
    // Each frame has a late tick and a new touch, so both globals are wanted three times while
    // each report must appear once.
    for (int i = 0; i < 3; ++i) {
        harness.Touch(0, TouchPhase::Began, {10, 10});
        Frame();
    }
    engine::Log::RemoveListener(id);
    auto count = [&](const std::string& s) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(s) != std::string::npos; });
    };
    EXPECT_EQ(count("the Lua global LateTickGame is not defined"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(count("the Lua global OnClickScreen is a number, not a function"), 1) << ::testing::PrintToString(lines);
    // "attempt to call" is Lua's own message for calling something that is not a function. Its
    // absence shows that the type is checked before the call.
    EXPECT_EQ(count("attempt to call"), 0) << ::testing::PrintToString(lines);
}

// A preload module that does not compile or fails at its top level: the error with its traceback is
// logged, and the game quits with the reason.
TEST_F(EntryPointTest, PreloadErrorsAreLoggedAndQuitWithTheReason) {
    const std::string requiresBroken = "require 'broken'\nreturn function() return true end";
    struct Case {
        std::string preload, broken, expected;
    } cases[] = {
        {"return function( oops", "", "preload.lua:1:"},
        {requiresBroken, "", "module 'broken' not found"},
        {requiresBroken, "local x = nil\nx.field = 1", "broken.lua:2:"},
        {"return function() error('preload step failed') end", "", "preload step failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preload + " / " + c.broken);
        // A failed start can leave its Lua state behind, so both the game and the state are
        // dropped before the next case.
        ep->ReleaseGame();
        wLua::L.reset();
        dir.Write("Lua/preload.lua", c.preload);
        // Removes the module left by an earlier case; removing a file that does not exist is not
        // an error.
        std::filesystem::remove(dir / "Lua/broken.lua");
        if (!c.broken.empty()) dir.Write("Lua/broken.lua", c.broken);
        // The previous case ended with the application quitting. Configuring it again clears that,
        // so isQuitting() below reflects this case alone.
        engine::ApplicationConfig config;
        config.gameDir = harness.gameDir();
        config.dataDir = harness.dataDir();
        ASSERT_TRUE(engine::Application::Configure(config));  // not quitting
        std::vector<std::string> errors;
        int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
            if (m.type == engine::LogType::Error) errors.push_back(m.text);
        });
        Frame();
        ep->StartRoutine(ep->Initialize());
        for (int f = 0; f < 6; ++f) Frame();
        engine::Log::RemoveListener(id);
        EXPECT_FALSE(ep->m_bInited);
        // The messages are joined because the expected text and the traceback may be in any of the
        // logged errors.
        std::string all;
        for (auto& e : errors) all += e + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
        EXPECT_NE(all.find("stack traceback:"), std::string::npos) << all;
        EXPECT_TRUE(engine::Application::isQuitting());
        EXPECT_NE(engine::Application::failure().find("preload"), std::string::npos) << engine::Application::failure();
    }
}

}  // namespace
