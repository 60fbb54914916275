/*
 * Runs a module list's hooks phase by phase and holds the process-wide pointer to the active list.
 */
#include "engine/module/module.h"

#include <string>

#include "engine/log/log.h"

namespace engine {

namespace {
const ModuleList* g_active = nullptr;
}

void ModuleList::Install(Player& player) const {
    // One loop per phase, so a module's asset kinds can rely on types from modules later in the
    // list.
    for (auto& m : modules_) m->RegisterTypes();
    for (auto& m : modules_) m->RegisterAssetKinds();
    for (auto& m : modules_) m->InstallSystems(player);
}

bool ModuleList::Start(std::string* failed) const {
    for (auto& m : modules_) {
        if (!m->OnRunStart()) {
            if (failed) *failed = std::string(m->Name());
            return false;
        }
    }
    return true;
}

void ModuleList::End() const {
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) (*it)->OnRunEnd();
}

const ModuleList* ModuleList::Active() { return g_active; }

// Keeps the outer list, so nested scopes can put it back.
ActiveModules::ActiveModules(const ModuleList& list) : previous_(g_active) { g_active = &list; }
ActiveModules::~ActiveModules() { g_active = previous_; }

}  // namespace engine
