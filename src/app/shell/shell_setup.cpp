#include "app/shell/shell_setup.h"

#include <memory>

#include "boot/dev/bundle_run.h"
#include "boot/entry/entry_point.h"
#include "boot/entry/local_run.h"
#include "engine/app/application.h"
#include "engine/demo/demo_components.h"
#include "engine/loop/player.h"
#include "engine/runner/game_runner.h"
#include "localization/ec_localization.h"
#include "lua/gameutil/game_lua_interface.h"
#include "network/boot/network_boot.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/crash/bugly_interface.h"
#include "platform/lua/platform_module.h"
#include "resources/loader/asset_bundle_loader.h"
#include "resources/loader/resources_install.h"
#include "storage/lua/storage_bindings.h"
#include "storage/native/storage_registration.h"
#include "storage/native/system_and_vimbra.h"

namespace app {

void InstallShell(const ShellOptions& options) {
    engine::GameRunner::AddStartupHook([options](engine::Player& player, const engine::RunConfig&) {
        engine::demo::RegisterDemoComponents();
        RegisterBootComponents();
        RegisterLocalizationComponents();
        RegisterStorageComponents();
        RegisterPlatformComponents();
        ConnectLuaHost();
        RegisterStorageBindings();
        RegisterPlatformBindings();
        InstallDesktopPlatformServices(engine::Application::persistentDataPath());
        Network::InstallNetworking();
        resources::InstallResources(player);
        GameLuaInterface::hooks().setCrashUserId = [](const std::string& id) { BuglyInterface::SetUserId(id); };
        GameLuaInterface::hooks().reportException = [](const std::string& name, const std::string& message,
                                                       const std::string& stack) {
            BuglyInterface::ReportException(name, message, stack);
        };
        EntryPoint::hooks().onPlayEnd = [] { TalkingDataInterface::OnEnd(); };
        GameLuaInterface::hooks().logLoadedBundles = [] {
            if (auto* loader = AssetBundleLoader::GetInstance()) loader->ABS();
        };
        if (options.local) PrepareLocalRun();
        if (options.bundles) PrepareBundleRun();
        if (!options.nativeMessages.empty()) {
            // Delivered on the first frame's update, when the scene's behaviours exist.
            auto pending = std::make_shared<std::vector<std::string>>(options.nativeMessages);
            player.AddSystem(
                engine::FramePhase::Update,
                [pending] {
                    if (pending->empty()) return;
                    auto messages = std::move(*pending);
                    pending->clear();
                    for (auto& m : messages) SystemAndVimbra::DeliverNativeMessage(m);
                },
                "native-messages");
        }
        return true;
    });
}

}  // namespace app
