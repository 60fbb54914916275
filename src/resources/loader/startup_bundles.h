#pragma once
// The bundle part of the start-up check, after the server part is over: initializes the loader on
// the folder of the resource mode and waits for the script and data bundles.
//   Internet       ECGlobal::AssetBundlesDownloadPath(); waits for m_luaAssetBundle and m_dataAssetBundle
//   LocalSimulate  ECGlobal::AssetBundlesOutputPath(); the data bundle only unless realtimeConfig
//   Local          the empty base; no bundles
// The result says whether the bundles are there; on failure `error` names the bundle and why (the
// caller shows its retry message). A run that finds its bundles already downloaded (or a
// development run on a packed tree) needs nothing else before Lua starts.
#include <string>

#include "boot/config/ec_global.h"
#include "engine/core/routine.h"

namespace resources {

struct StartupBundlesResult {
    bool done = false;
    bool ok = false;
    std::string error;
};

engine::Routine LoadStartupBundles(ResourceMode mode, bool realtimeResources, bool realtimeConfig,
                                   StartupBundlesResult* result);

}  // namespace resources
