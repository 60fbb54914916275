#pragma once
// Runs a game folder: what `ecshell run DIR` does.
//
//   1. checks the folder, opens the log file (--log), loads DIR/settings.json with --settings over it;
//   2. configures Application (folders, platform), Screen, SystemInfo, the preferences, the layer
//      names (settings "layers") and the resource roots (DIR/resources, then the shell's own);
//   3. loads the --input script, creates the Player on the system clock and installs the modules
//      (engine/module/module.h; the engine's own come first, engine::AddEngineModules): their
//      types, asset kinds and frame systems, then OnRunStart; the list is the active one for the run;
//   4. queues the first scene (--scene, else the setting "firstScene", else "Privacy") and runs
//      frames until --frames, a quit, or forever;
//   5. destroys the objects, writes --audio-out, ends the modules (OnRunEnd) and saves the persistent
//      preferences (read from the data folder in 2).
// Returns the process exit code: 0 after a normal run, 1 when the folder, settings, log file, input
// script, a module's start or the first scene fail, or the game quit with Application::QuitWithError
// (the reason is in *error and in the log).
#include <string>

#include "engine/app/application.h"

namespace engine {

class ModuleList;

struct RunConfig {
    std::string gameDir = ".";
    int frames = 0;       // 0: until quit
    double fps = 60;      // 0: as fast as possible
    RuntimePlatform platform = RuntimePlatform::Android;
    std::string dataDir;  // writable data folder; empty: DIR/.data
    std::string streamingAssetsDir;  // read-only data folder; empty: DIR/StreamingAssets
    std::string logFile;
    std::string inputFile;
    std::string settingsFile;
    std::string firstScene;  // empty: settings "firstScene", else kDefaultFirstScene
    // The mixed sound output written as a 16-bit stereo 44.1 kHz WAV at the end. The run then goes on
    // a frame clock: every frame is exactly 1/fps seconds (1/60 when fps is 0) and frames run back to
    // back, so the same run gives the same samples.
    std::string audioOut;
};

class GameRunner {
public:
    static constexpr const char* kDefaultFirstScene = "Privacy";

    static int Run(const RunConfig& config, const ModuleList& modules, std::string* error);
};

}  // namespace engine
