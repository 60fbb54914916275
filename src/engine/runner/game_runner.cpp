/*
 * Sets up the engine's global services for one game folder, runs the frame loop and takes
 * everything down again, turning problems into an exit code and a message. The services are
 * process-wide, so they are reset or reloaded at the start of a run. Set-up order matters: the log
 * file comes first so that later errors reach it, and the settings are loaded before the layers
 * and the first scene are read from them. After the loop, objects are destroyed while the modules
 * are still active, and only then do the modules end.
 */
#include "engine/runner/game_runner.h"

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_mixer.h"
#include "engine/core/layers.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/module/module.h"
#include "engine/prefs/player_prefs.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_manager.h"

namespace engine {

namespace {
// Logs the message, copies it to error when the caller gave one, and returns exit code 1 so that
// callers can write "return Fail(...)".
int Fail(std::string* error, const std::string& message) {
    Log::Error(message);
    if (error) *error = message;
    return 1;
}
}  // namespace

int GameRunner::Run(const RunConfig& config, const ModuleList& modules, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overload makes an unreadable path count as "not a directory" instead of
    // throwing.
    if (!fs::is_directory(config.gameDir, ec)) return Fail(error, "game folder not found: " + config.gameDir);
    std::string gameDir = fs::absolute(config.gameDir, ec).lexically_normal().generic_string();
    // A folder given as "games/demo/" keeps its last slash through normalization, so it is cut off
    // here.
    if (!gameDir.empty() && gameDir.back() == '/') gameDir.pop_back();

    if (!config.logFile.empty() && !Log::SetFile(config.logFile))
        return Fail(error, "cannot open the log file " + config.logFile);

    std::string message;
    if (!Settings::Load(gameDir, config.settingsFile, &message)) return Fail(error, message);

    ApplicationConfig app;
    app.gameDir = gameDir;
    app.dataDir = config.dataDir;
    app.streamingAssetsPath = config.streamingAssetsDir;
    app.platform = config.platform;
    if (!Application::Configure(app)) return Fail(error, "cannot prepare the data folders of " + gameDir);
    Screen::Reset();
    SystemInfo::Reset();
    // The preferences of this data folder (not those of an earlier run in the same process).
    PlayerPrefs::Load();

    LayerMask::ResetLayers();
    // A bad layer table only gives a warning and the run goes on, unlike a bad settings file or
    // input script.
    if (const nlohmann::json* layers = Settings::Find("layers"); layers && !LayerMask::ConfigureLayers(*layers, &message))
        Log::Warning("settings: " + message);

    Resources::ConfigureForGame(gameDir);

    Input::Reset();
    if (!config.inputFile.empty() && !Input::LoadScript(config.inputFile, &message)) return Fail(error, message);

    std::string first = config.firstScene;
    if (first.empty()) first = Settings::GetString("firstScene", kDefaultFirstScene);

    // With --audio-out the run goes on a frame clock, so the same run gives the same samples.
    std::shared_ptr<Clock> clock;
    double fps = config.fps;
    if (!config.audioOut.empty()) {
        clock = std::make_shared<ManualClock>();
        if (fps <= 0) fps = 60;
    }
    Player player(clock);
    // Lives until Run returns, so the list is still the active one while objects are destroyed and
    // modules end.
    ActiveModules active(modules);
    modules.Install(player);
    AudioMixer& mixer = AudioMixer::Instance();
    if (!config.audioOut.empty()) mixer.StartRecording();
    // A failed start still goes through clearing the world, stopping the recording and ending the
    // modules, because some modules may have started already.
    if (std::string failed; !modules.Start(&failed)) {
        World::Clear();
        mixer.StopRecording();
        modules.End();
        return Fail(error, "start-up failed (module " + failed + ")");
    }
    Log::Info("Running " + gameDir + " (" + RuntimePlatformName(config.platform) + ", first scene " + first + ")");
    auto op = SceneManager::LoadScene(first);
    // Ends the loop early when the first scene fails, which matters when no frame limit is set.
    // The lambda refers to the local player, and the system is removed right after the loop.
    int watch = player.AddSystem(FramePhase::SceneLoad, [&player, op] {
        if (op->IsDone() && !op->succeeded()) player.RequestStop();
    }, "first scene");
    int frames = player.Run(config.frames, fps);
    player.RemoveSystem(watch);
    int code = 0;
    // A load that is still under way when the frame limit is reached is not a failure.
    if (op->IsDone() && !op->succeeded()) code = Fail(error, "the first scene \"" + first + "\" could not be loaded");
    Log::Info("Stopped after " + std::to_string(frames) + " frames");
    // The recording is stopped after the objects are gone and before it is written.
    World::Clear();
    SceneManager::Reset();
    mixer.StopRecording();
    if (!config.audioOut.empty()) {
        // Samples are stored as left and right pairs, so 88200 recorded values are reported as
        // 44100 samples.
        if (mixer.WriteRecording(config.audioOut, &message))
            Log::Info("audio output: " + config.audioOut + " (" + std::to_string(mixer.recorded().size() / 2) +
                      " samples)");
        else if (code == 0)
            code = Fail(error, "cannot write the audio output: " + message);
    }
    modules.End();
    // Checked only while code is 0, so an earlier error keeps its place in *error.
    if (code == 0 && !Application::failure().empty())
        code = Fail(error, "the game could not start: " + Application::failure());
    // Saved at the end of the run, as the engine does at quit (after OnDestroy, which may set some).
    PlayerPrefs::Save();
    // Comes last so that messages from the shutdown steps above are delivered too.
    Log::DispatchPending();
    return code;
}

}  // namespace engine
