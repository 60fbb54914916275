/*
 * Applies the deployment settings, switches resource loading to Local mode and logs the script
 * folder.
 */
#include "boot/entry/local_run.h"

#include "boot/config/ec_global.h"
#include "engine/log/log.h"
#include "lua/state/lua_state.h"

void PrepareLocalRun() {
    ECGlobal::ApplySettings();
    ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
    engine::Log::Info("Local mode: scripts from " + ECGlobal::LuaPath());
}
