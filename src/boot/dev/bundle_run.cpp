/*
 * Loads the startup bundles in a frame routine and only then switches to the configured next
 * scene. Start launches that routine, and a failed load ends the run instead of changing scene.
 * PrepareBundleRun has to come first, since it sets the mode globally.
 */
#include "boot/dev/bundle_run.h"

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/scene/scene_manager.h"
#include "lua/state/lua_state.h"
#include "resources/loader/startup_bundles.h"

void BundleBoot::Start() { StartRoutine(Boot()); }

engine::Routine BundleBoot::Boot() {
    engine::Log::Info("Bundle run: bundles from " + ECGlobal::AssetBundlesDownloadPath());
    resources::StartupBundlesResult result;
    co_await resources::LoadStartupBundles(ResourceMode::Internet, false, false, &result);
    if (!result.ok) {
        // The run logs the reason once, as the reason the game could not start.
        engine::Application::QuitWithError("the bundles cannot be loaded: " + result.error);
        // Leaves the routine here, so nextScene is never loaded without its bundles.
        co_return;
    }
    engine::SceneManager::LoadScene(nextScene);
}

void PrepareBundleRun() {
    ECGlobal::ApplySettings();
    ECGlobal::m_LoadResourcesMode = ResourceMode::Internet;
}

void RegisterBundleRunComponents() {
    engine::TypeRegistry::Register<BundleBoot>("BundleBoot").Field("nextScene", &BundleBoot::nextScene);
}
