/*
 * Runs the shell on the demo's scenes when its Lua scripts can come only from packed bundles, once
 * with the bundles in place and once without. The fixture builds a game folder in a temporary
 * directory and collects log texts through a listener. The first test fills the data folder before
 * it calls Run, the second calls Run alone, and both judge the outcome by exit code and log.
 */
#include "boot/dev/bundle_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/shell_setup.h"
#include "boot/config/ec_global.h"
#include "engine/log/log.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"
#include "resources/packer/packer.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

class BundleRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetMainThread();
        engine::Log::SetConsole(false);
        // The listener captures this, so TearDown has to remove it before the fixture is
        // destroyed.
        listener_ = engine::Log::AddListener([this](const engine::LogMessage& m) { logs.push_back(m.text); });
        engine::Resources::SetBuiltinDir((testing_support::SourceDir() / "resources").string());
        // A game folder with scenes and settings but no loose scripts: Lua can only come from bundles.
        const fs::path demo = testing_support::SourceDir() / "content/demo";
        fs::create_directories(dir / "game");
        fs::copy(demo / "scenes", dir / "game/scenes", fs::copy_options::recursive);
        fs::copy_file(demo / "settings.json", dir / "game/settings.json");
    }
    void TearDown() override {
        engine::Log::RemoveListener(listener_);
        engine::Log::SetConsole(true);
    }

    // Packs the demo's bundles into the download folder of the data folder, as an update leaves them.
    void DownloadDemoBundles() {
        resources::PackOptions o;
        o.contentDir = testing_support::SourceDir() / "content/demo/content";
        o.outputDir = dir / "server";
        o.platform = "Android";
        // The bundles must be packed with the secret the game uses to open them.
        o.secret = ECGlobal::AssetBundlesSecret();
        auto r = resources::Pack(o);
        // A failed ASSERT leaves only this helper; the test itself carries on to Run.
        ASSERT_TRUE(r.ok) << r.error;
        fs::create_directories(dir / "data/abdoc");
        // Copying the parent of serverDir under its own name keeps both folder levels:
        // server/version1.0/Android ends up as data/abdoc/version1.0/Android.
        fs::copy(r.serverDir.parent_path(), dir / "data/abdoc" / r.serverDir.parent_path().filename(),
                 fs::copy_options::recursive);
    }

    int Run() {
        engine::RunConfig config;
        config.gameDir = (dir / "game").string();
        config.dataDir = (dir / "data").string();
        // The frame limit ends the run by itself.
        config.frames = 90;
        config.fps = 0;
        config.firstScene = kBundleRunScene;
        int code = engine::GameRunner::Run(config, app::ShellModules({.local = false, .bundles = true, .nativeMessages = {}}), &error);
        return code;
    }
    bool Logged(const std::string& text) const {
        for (auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    testing_support::TempDir dir;
    std::string error;
    std::vector<std::string> logs;
    int listener_ = 0;
};

TEST_F(BundleRunTest, ScriptsRunFromTheDecryptedBundleInTheDownloadFolder) {
    DownloadDemoBundles();
    EXPECT_EQ(Run(), 0) << error;
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
    EXPECT_TRUE(Logged("LUA: ReleaseGame:"));
    EXPECT_FALSE(Logged("the bundles cannot be loaded"));
}

TEST_F(BundleRunTest, MissingBundlesAreLoggedAndTheRunFails) {
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(error.find("the game could not start: the bundles cannot be loaded"), std::string::npos) << error;
    EXPECT_TRUE(Logged("the game could not start: the bundles cannot be loaded"));
    // No script may have started, so not even its first message appears.
    EXPECT_FALSE(Logged("StartGame"));
}

}  // namespace
