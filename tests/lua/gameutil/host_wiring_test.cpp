// The Lua host connected to the entry behaviour: GameUtil and the bindings registered at start-up,
// a global timer driven by the frame loop on the manual clock, and GameUtil.ReleaseGame.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/config/ec_global.h"
#include "boot/entry/entry_point.h"
#include "engine/core/world.h"
#include "harness/player_harness.h"
#include "lua/gameutil/game_lua_interface.h"
#include "lua/state/lua_state.h"
#include "lua/tween_bridge/tween_bridge.h"
#include "lua_script.h"
#include "services/lua/services_module.h"
#include "services/timer/ec_timer_manager.h"

namespace {

// Starts the real modules on a small script set in the harness's game directory and checks from
// Lua that StartGame could use GameObject, GameUtil and TweenBridge. SetUp writes the scripts and
// sets the resource mode before the modules are installed and started. The test then runs the
// entry point's Initialize routine until m_bInited is set, and from then on reads the globals that
// StartGame left behind. Releasing the game through GameUtil ends the Lua state, which TearDown
// has to allow for.
const char kMain[] = R"(
ticks = 0
function StartGame()
  hero = GameObject.GameObject("hero")
  hero.position = Vector3(1, 2, 3)
  timerId = GameUtil.AddGlobalTimer(1, false, function() ticks = ticks + 1 end)
  bridge = TweenBridge and TweenBridge.FillAmountDoTo ~= nil
end
function TickGame(dt) end
function LateTickGame(dt) end
function ReleaseGame() released = true end
)";

const char kPreload[] = "require 'main' return function() return true end";

class HostWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(getenv("ECS_TEST_LOG") != nullptr);
        std::filesystem::create_directories(std::filesystem::path(harness.gameDir()) / "Lua");
        std::filesystem::copy(testing_support::SourceDir() / "content/demo/Lua/Types",
                              std::filesystem::path(harness.gameDir()) / "Lua/Types",
                              std::filesystem::copy_options::recursive);
        harness.Write("Lua/main.lua", kMain);
        harness.Write("Lua/preload.lua", kPreload);
        ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
        modules.Install(harness.player());
        ASSERT_TRUE(modules.Start());
        ep = EntryPoint::Instance();
    }
    void TearDown() override {
        // The test may already have released the game; wLua::L is then empty and ReleaseGame must
        // not run a second time.
        if (wLua::L) ep->ReleaseGame();
        wLua::L.reset();
        modules.End();
        engine::Log::SetConsole(true);
    }
    std::string Eval(const std::string& expr) { return testing_support::LuaEval(wLua::L->L, expr, {nullptr}); }

    testing_support::PlayerHarness harness;
    engine::ModuleList modules = [] {
        engine::ModuleList list;
        list.Add<EntryModule>();
        list.Add<LuaHostModule>();
        list.Add<tween_bridge::TweenBridgeModule>();
        list.Add<services::ServicesModule>();
        return list;
    }();
    // Declared after modules because members are built in declaration order and this one is built
    // from the list.
    engine::ActiveModules active{modules};
    EntryPoint* ep = nullptr;
};

TEST_F(HostWiringTest, ScriptsReachBindingsGameUtilAndTimers) {
    harness.Frame();
    ep->StartRoutine(ep->Initialize());
    ASSERT_TRUE(harness.FramesUntil([&] { return ep->m_bInited; }, 10));
    EXPECT_EQ(Eval("hero.position.y"), "2");
    EXPECT_EQ(Eval("GameObject.Find('hero').name"), "hero");
    EXPECT_EQ(Eval("timerId >= 100"), "true");
    EXPECT_EQ(Eval("bridge"), "true");
    harness.FramesFor(2.55);  // the timer fires at 1 s and 2 s of real time
    EXPECT_EQ(Eval("ticks"), "2");
    // The outer parentheses cut the call to exactly one value, so a function that returns nothing
    // still reads as nil.
    ASSERT_EQ(Eval("(GameUtil.ReleaseGame())"), "nil");
    harness.Frame();
    EXPECT_FALSE(wLua::L);
}

}  // namespace
