// The shell's module list provides every GameUtil function: none is left raising "not available yet".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/shell_setup.h"
#include "engine/module/module.h"
#include "lua/gameutil/game_lua_interface.h"

namespace {

TEST(GameUtilWiring, TheShellProvidesEveryFunction) {
    const auto modules = app::ShellModules({});
    engine::ActiveModules active(modules);
    std::string error;
    ASSERT_TRUE(GameLuaInterface::UseProvided(&error)) << error;
    EXPECT_EQ(GameLuaInterface::Unprovided(), std::vector<std::string>{});
}

}  // namespace
