// `ecshell run --native-message`: the message reaches the script's callback through the platform's
// path once the game has started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/shell/shell_setup.h"
#include "boot/entry/local_run.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(NativeMessages, ReachTheCallbackTheScriptRegistersInStartGame) {
    testing_support::LogCapture log(true);
    testing_support::TempDir dir;
    engine::Resources::SetBuiltinDir((testing_support::SourceDir() / "resources").string());
    const fs::path demo = testing_support::SourceDir() / "content/demo";
    fs::create_directories(dir / "game/Lua");
    fs::copy(demo / "scenes", dir / "game/scenes", fs::copy_options::recursive);
    fs::copy(demo / "Lua/Types", dir / "game/Lua/Types", fs::copy_options::recursive);
    dir.Write("game/Lua/preload.lua", R"(
        function StartGame()
          SystemAndVimbra.GetInstance:RegCallBackFunc(function(msg) print('native: ' .. msg) end)
        end
        function TickGame() end
        return function() return true end
    )");

    engine::RunConfig config;
    config.gameDir = (dir / "game").string();
    config.dataDir = (dir / "data").string();
    config.frames = 20;
    config.fps = 0;
    config.firstScene = kLocalRunScene;
    const auto modules =
        app::ShellModules({.local = true, .nativeMessages = {R"({"cmd":"NativeCommand.OnAndroidKeyBack"})"}});
    std::string error;
    EXPECT_EQ(engine::GameRunner::Run(config, modules, &error), 0) << error;

    EXPECT_TRUE(log.Contains("native messages: 1 held until the game has started")) << log.All();
    EXPECT_TRUE(log.Contains("native message NativeCommand.OnAndroidKeyBack posted to SystemAndVimbra.SystemCallVimbra"));
    EXPECT_TRUE(log.Contains(R"(LUA: native: {"cmd":"NativeCommand.OnAndroidKeyBack"})")) << log.All();
    EXPECT_FALSE(log.Contains("no receiver"));
}

}  // namespace
