#pragma once
// The composition root of the shell: the one list of the modules a game runs with, in their order
// (engine/module/module.h, lua/module/shell_module.h). The commands (run, demo) and the end-to-end
// tests pass it to engine::GameRunner::Run.
#include <string>
#include <vector>

#include "engine/module/module.h"

namespace app {

struct ShellOptions {
    bool local = false;                       // development run: MainGame at once, loose scripts
    bool bundles = false;                     // development run: downloaded bundles, no update check
    std::vector<std::string> nativeMessages = {};  // posted to SystemAndVimbra once the game started
};

// The engine's modules, then the shell's:
//   entry, localization, lua (GameUtil first when Lua starts; the engine bindings first of all
//   binding classes), services, storage, platform (the bridges and their desktop stand-ins), http,
//   network, resources, update (the update check and its panels), boot-scenes (the boot chain), then local-run or bundle-run and the native
//   messages of a development run.
engine::ModuleList ShellModules(const ShellOptions& options);

}  // namespace app
