/*
 * Coroutine that initializes the bundle loader for the resource mode, then loads the wanted
 * bundles one after another and stops at the first that is not there. The outcome goes into the
 * caller's result struct, which has to outlive the coroutine because it is written between
 * suspensions. A caller can poll done, which is set last.
 */
#include "resources/loader/startup_bundles.h"

#include <vector>

#include "engine/log/log.h"
#include "resources/loader/asset_bundle_loader.h"

namespace resources {

engine::Routine LoadStartupBundles(ResourceMode mode, bool realtimeResources, bool realtimeConfig,
                                   StartupBundlesResult* result) {
    StartupBundlesResult local;
    StartupBundlesResult& r = result ? *result : local;
    r = {};
    std::string base;
    if (mode == ResourceMode::LocalSimulate) base = ECGlobal::AssetBundlesOutputPath();
    else if (mode == ResourceMode::Internet) base = ECGlobal::AssetBundlesDownloadPath();
    AssetBundleLoader* loader = AssetBundleLoader::GetInstance();
    co_await loader->Initialize(base, mode, realtimeResources);

    std::vector<std::string> wanted;
    if (mode != ResourceMode::Local) wanted.push_back(ECGlobal::m_luaAssetBundle);
    if (mode == ResourceMode::Internet || (mode == ResourceMode::LocalSimulate && !realtimeConfig))
        wanted.push_back(ECGlobal::m_dataAssetBundle);
    r.ok = true;
    for (const auto& name : wanted) {
        co_await loader->AsyncLoadAssetBundle(name);
        // The await gives no status, so success is judged by whether the loader now holds the
        // bundle.
        if (!loader->GetLoadedAssetBundle(name)) {
            r.ok = false;
            r.error = loader->GetAssetBundleError(name);
            if (r.error.empty()) r.error = name + ": not loaded";
            break;
        }
    }
    r.done = true;
}

}  // namespace resources
