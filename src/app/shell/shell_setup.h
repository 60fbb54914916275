#pragma once
// The composition root of the shell: connects every subsystem to the engine and to the Lua host.
// The commands (run, demo) and the end-to-end tests call InstallShell() once before GameRunner::Run;
// it adds a startup hook that registers the shell's component types and binding classes and wires
// the entry behaviour's hooks.
#include <string>
#include <vector>

namespace app {

struct ShellOptions {
    bool local = false;                       // development run: MainGame at once, loose scripts
    bool bundles = false;                     // development run: downloaded bundles, no update check
    std::vector<std::string> nativeMessages = {};  // posted to SystemAndVimbra once the game started
};

void InstallShell(const ShellOptions& options);

}  // namespace app
