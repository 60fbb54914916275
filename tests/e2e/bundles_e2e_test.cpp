// The harness itself: the real binary packs a game, and a bundle run starts its scripts from the
// packed, encrypted script bundle.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_game.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace e2e {
namespace {

TEST(E2eHarness, PackedScriptsRunFromTheBundleFolder) {
    Game game;
    const std::string packed = game.Pack();
    EXPECT_NE(packed.find("ab_lua"), std::string::npos) << packed;
    for (const char* name : {"version.txt", "size.txt", "update.json", "Android", "ab_lua", "ab_data", "ui/a", "c"})
        EXPECT_TRUE(fs::exists(game.serverDir() / name)) << name;
    EXPECT_TRUE(fs::exists(game.shippedDir() / "version.txt"));

    fs::create_directories(game.downloads().parent_path());
    fs::copy(game.serverDir(), game.downloads(), fs::copy_options::recursive);
    auto run = game.Start({"--bundles", "--frames", "600"});
    EXPECT_EQ(run->Wait(60s), 0) << run->output();
    EXPECT_NE(run->output().find("e2e: StartGame v1"), std::string::npos) << run->output();
    EXPECT_NE(run->output().find("e2e: ReleaseGame"), std::string::npos);
}

}  // namespace
}  // namespace e2e
