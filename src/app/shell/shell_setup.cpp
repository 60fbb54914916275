#include "app/shell/shell_setup.h"

#include <memory>
#include <string>
#include <vector>

#include "boot/dev/bundle_run.h"
#include "boot/entry/entry_point.h"
#include "boot/entry/local_run.h"
#include "engine/app/application.h"
#include "engine/demo/demo_components.h"
#include "engine/core/messages.h"
#include "engine/core/object.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/runner/game_runner.h"
#include "localization/ec_localization.h"
#include "lua/gameutil/game_lua_interface.h"
#include "network/boot/network_boot.h"
#include "network/http/qz_http_request.h"
#include "network/http_lua/gameutil_http.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/crash/bugly_interface.h"
#include "platform/lua/platform_module.h"
#include "resources/loader/asset_bundle_loader.h"
#include "services/scene/bind_ec_scene_manager.h"
#include "resources/loader/resources_install.h"
#include "services/sound/sound_module.h"
#include "storage/lua/storage_bindings.h"
#include "storage/native/storage_registration.h"
#include "storage/native/system_and_vimbra.h"
#include "util/text/format.h"

namespace app {

namespace {

// `--native-message`: posted the way the platform code posts them, to the object "SystemAndVimbra"
// through the engine's message-to-object path, once the game has started (StartGame has run, so the
// scripts could register their callback). Until then they are held.
void AddNativeMessages(engine::Player& player, const std::vector<std::string>& messages) {
    auto pending = std::make_shared<std::vector<std::string>>(messages);
    auto held = std::make_shared<bool>(false);
    player.AddSystem(
        engine::FramePhase::Update,
        [pending, held] {
            if (pending->empty()) return;
            const EntryPoint* entry = EntryPoint::m_instance;
            if (entry == nullptr || !engine::IsAlive(entry) || !entry->m_bInited) {
                if (!*held)
                    engine::Log::Info(util::text::FormatText(
                        "native messages: {0} held until the game has started", static_cast<int>(pending->size())));
                *held = true;
                return;
            }
            SystemAndVimbra::GetInstance();  // the object the platform code addresses
            for (auto& m : *pending) {
                engine::Log::Info("native message " + SystemAndVimbra::CommandName(m) + " posted to SystemAndVimbra.SystemCallVimbra");
                engine::Messages::Post(SystemAndVimbra::kObjectName, "SystemCallVimbra", m);
            }
            pending->clear();
        },
        "native-messages");
}

}  // namespace

void InstallShell(const ShellOptions& options) {
    engine::GameRunner::AddStartupHook([options](engine::Player& player, const engine::RunConfig&) {
        engine::demo::RegisterDemoComponents();
        RegisterBootComponents();
        RegisterLocalizationComponents();
        RegisterStorageComponents();
        RegisterPlatformComponents();
        RegisterSoundComponents();
        ConnectLuaHost();
        RegisterStorageBindings();
        RegisterPlatformBindings();
        RegisterSceneManagerService();
        QZHttpRequest::RegisterType();
        network_http_lua::ProvideHttpGameUtil();
        RegisterSoundBindings();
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
        if (!options.nativeMessages.empty()) AddNativeMessages(player, options.nativeMessages);
        return true;
    });
}

}  // namespace app
