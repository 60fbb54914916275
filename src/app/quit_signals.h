#pragma once
// SIGINT, SIGTERM and SIGHUP during a run are the platform's quit: the game gets the application-quit
// path (OnApplicationQuit, ReleaseGame), the run ends and the preferences are saved. A second signal
// ends the process at once (the handlers reset themselves).
#include <string_view>

#include "engine/module/module.h"

namespace app {

// Added by the commands that run a game (run, demo) after app::ShellModules: installs the handlers
// when the run starts and a frame system that turns a received signal into Application::Quit().
class QuitSignalsModule final : public engine::Module {
public:
    std::string_view Name() const override { return "quit-signals"; }
    void InstallSystems(engine::Player& player) override;
};

}  // namespace app
