// The debug drawing services in a real local run: the frame-rate display made by
// ExpandUtils.InitFPSStype and hidden by RenderHide, and the Lua classes of the lines and the grid.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/shell_setup.h"
#include "local_game.h"
#include "log_capture.h"

namespace {

TEST(DebugDrawWiring, FrameRateDisplayLinesAndGridFromScripts) {
    testing_support::LogCapture log(true);
    testing_support::TempDir dir;
    const engine::RunConfig config = shelltest::LocalGame(dir, R"(
        require("Types.Vector")
        function StartGame()
          ExpandUtils.InitFPSStype()
          local hud = GameObject.Find("HUDFPS")
          hud:RenderHide(true)
          print("hud hidden: " .. tostring(hud:GetComponent("HUDFPS").enabled))
          hud:RenderHide(false)
          print("hud shown: " .. tostring(hud:GetComponent("HUDFPS").enabled))
          local g = ECGizmosManager.GetInstance()
          g:DrawLine({Vector3.New(0, 0, 0), Vector3.New(1, 1, 0)})
          print("line: " .. g.gameObject.transform:GetChild(0).gameObject.name)
          print("grid: " .. tostring(ECLineGridMgr.GetInstance() ~= nil))
        end
        function TickGame() end
        return function() return true end
    )", 10);
    std::string error;
    EXPECT_EQ(engine::GameRunner::Run(config, app::ShellModules({.local = true}), &error), 0) << error;
    EXPECT_TRUE(log.Contains("LUA: hud hidden: false")) << log.All();
    EXPECT_TRUE(log.Contains("LUA: hud shown: true"));
    EXPECT_TRUE(log.Contains("LUA: line: line")) << log.All();
    EXPECT_TRUE(log.Contains("LUA: grid: true"));
}

}  // namespace
