// `ecshell run --native-message`: the message reaches the script's callback through the platform's
// path once the game has started.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/shell_setup.h"
#include "local_game.h"
#include "log_capture.h"

namespace {

// The callback exists only once StartGame has run, so a message delivered at launch would find
// nobody listening. The expected log lines follow it through: held, posted, then printed by the
// script.
TEST(NativeMessages, ReachTheCallbackTheScriptRegistersInStartGame) {
    testing_support::LogCapture log(true);
    testing_support::TempDir dir;
    const engine::RunConfig config = shelltest::LocalGame(dir, R"(
        function StartGame()
          SystemAndVimbra.GetInstance:RegCallBackFunc(function(msg) print('native: ' .. msg) end)
        end
        function TickGame() end
        return function() return true end
    )", 20);
    // The script registers its callback itself; the test supplies just the message, as the raw
    // JSON text.
    const auto modules =
        app::ShellModules({.local = true, .nativeMessages = {R"({"cmd":"NativeCommand.OnAndroidKeyBack"})"}});
    std::string error;
    EXPECT_EQ(engine::GameRunner::Run(config, modules, &error), 0) << error;

    EXPECT_TRUE(log.Contains("native messages: 1 held until the game has started")) << log.All();
    EXPECT_TRUE(log.Contains("native message NativeCommand.OnAndroidKeyBack posted to SystemAndVimbra.SystemCallVimbra"));
    // The callback receives the whole JSON text unchanged, not just the command name.
    EXPECT_TRUE(log.Contains(R"(LUA: native: {"cmd":"NativeCommand.OnAndroidKeyBack"})")) << log.All();
    EXPECT_FALSE(log.Contains("no receiver"));
}

}  // namespace
