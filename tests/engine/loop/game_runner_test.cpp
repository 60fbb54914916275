/*
 * Runs whole games through GameRunner::Run in a temporary folder and checks the exit code, error
 * text, log output and saved preferences. The fixture writes a scene whose component quits the
 * game after a short wait, and fills a RunConfig and a module list that the tests then adjust.
 * Runs change static engine state, so TearDown puts the log file, settings, layers and resource
 * roots back.
 */
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/layers.h"
#include "engine/demo/demo_components.h"
#include "engine/log/log.h"
#include "engine/module/module.h"
#include "engine/registration/register_all.h"
#include "engine/prefs/player_prefs.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"
#include "temp_dir.h"

using namespace engine;

namespace {

class GameRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddEngineModules(modules);
        modules.Add<demo::DemoModule>();
        dir.Write("game/scenes/Boot.json", R"({"objects": [{"name": "Demo", "components": [
            {"type": "DemoLifecycle", "fields": {"waitSeconds": 0.05, "quitWhenDone": true}}]}]})");
        config.gameDir = (dir / "game").string();
        config.dataDir = (dir / "data").string();
        config.fps = 200;
        // 1000 frames at 200 per second are about 5 seconds, far more than the 0.05 seconds (about
        // 10 frames) the demo waits, so a working quit comes well before this limit.
        config.frames = 1000;
    }
    void TearDown() override {
        Log::SetFile("");
        Settings::Reset();
        LayerMask::ResetLayers();
        Resources::SetRoots({});
    }
    testing_support::TempDir dir;
    RunConfig config;
    ModuleList modules;
};

// Counts its runs in the preferences at run start; its start fails when told to.
class PrefsCountingModule final : public Module {
public:
    explicit PrefsCountingModule(bool fail = false) : fail_(fail) {}
    std::string_view Name() const override { return "counting"; }
    bool OnRunStart() override {
        if (fail_) return false;
        // Builds on the stored count, so the result shows whether the preferences were loaded
        // before this hook; a missing key counts as 0, and the first run stores 1.
        PlayerPrefs::SetInt("runs", PlayerPrefs::GetInt("runs") + 1);
        return true;
    }
    void OnRunEnd() override { ++ended; }
    int ended = 0;

private:
    bool fail_;
};

TEST_F(GameRunnerTest, RunsTheFirstSceneUntilTheGameQuits) {
    dir.Write("game/settings.json", R"({"firstScene": "Boot", "layers": {"9": "Enemies"}})");
    config.logFile = (dir / "run.log").string();
    config.platform = RuntimePlatform::IPhonePlayer;
    std::string error;
    ASSERT_EQ(GameRunner::Run(config, modules, &error), 0) << error;
    // Detaches the log from the file before it is read back.
    Log::SetFile("");
    std::string log = testing_support::TempDir::Read(dir / "run.log");
    EXPECT_NE(log.find("DemoLifecycle Demo: Start"), std::string::npos) << log;
    EXPECT_NE(log.find("DemoLifecycle Demo: waited"), std::string::npos);
    EXPECT_NE(log.find("OnApplicationQuit"), std::string::npos);
    EXPECT_EQ(log.find("Stopped after 1000 frames"), std::string::npos) << "the quit ends the run early";
    EXPECT_EQ(LayerMask::NameToLayer("Enemies"), 9);
    EXPECT_EQ(Application::platform(), RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(Application::persistentDataPath(), (dir / "data").string());
}

TEST_F(GameRunnerTest, PreferencesOfTheDataFolderAreReadAtStartAndSavedAtTheEnd) {
    PlayerPrefs::Load((dir / "elsewhere.json").string());
    PlayerPrefs::SetInt("runs", 50);  // another folder's value: not carried into the run
    auto& counting = modules.Add<PrefsCountingModule>();
    config.firstScene = "Boot";
    std::string error;
    ASSERT_EQ(GameRunner::Run(config, modules, &error), 0) << error;
    ASSERT_EQ(GameRunner::Run(config, modules, &error), 0) << error;
    EXPECT_EQ(counting.ended, 2);
    EXPECT_EQ(ModuleList::Active(), nullptr);
    // Reloads from disk, so the 2 comes from the saved file and not from memory: the first run
    // saves 1, the second reads it and saves 2. Had the 50 been carried over, it would be 52.
    PlayerPrefs::Load((dir / "data" / "PlayerPrefs.json").string());
    EXPECT_EQ(PlayerPrefs::GetInt("runs"), 2);
}

TEST_F(GameRunnerTest, FailuresGiveExitCodeOne) {
    struct Case {
        const char* what;
        std::function<void(RunConfig&)> setup;
        const char* expect;
    } cases[] = {
        {"missing folder", [&](RunConfig& c) { c.gameDir = (dir / "nope").string(); }, "game folder not found"},
        {"bad settings", [&](RunConfig& c) { dir.Write("game/settings.json", "{oops"); c.firstScene = "Boot"; },
         "settings.json"},
        {"missing scene", [&](RunConfig& c) { c.firstScene = "Nowhere"; }, "first scene \"Nowhere\""},
        {"bad input script", [&](RunConfig& c) {
             c.firstScene = "Boot";
             c.inputFile = dir.Write("input.txt", "5 touch 0 sideways 1 2").string();
         }, "input.txt:1"},
    };
    for (auto& c : cases) {
        RunConfig run = config;
        // Setup runs here and not when the table is built, so the broken settings.json exists only
        // during its own case; the copy keeps the other changes out of config.
        c.setup(run);
        std::string error;
        EXPECT_EQ(GameRunner::Run(run, modules, &error), 1) << c.what;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
        // Replaces the broken settings, which would otherwise make the next cases fail for the
        // wrong reason.
        dir.Write("game/settings.json", "{}");
    }
    // A module whose start fails stops the run before the first frame and names itself.
    modules.Add<PrefsCountingModule>(true);
    config.firstScene = "Boot";
    std::string error;
    EXPECT_EQ(GameRunner::Run(config, modules, &error), 1);
    EXPECT_NE(error.find("module counting"), std::string::npos) << error;
}

}  // namespace
