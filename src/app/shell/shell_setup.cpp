/*
 * Assembles the modules of a game run and supplies one of its own, which delivers messages given
 * on the command line. ShellModules only builds the list; the modules' systems are installed
 * later, when the runner starts. Engine modules come first, then the shell's, and those chosen by
 * ShellOptions last. The message module waits frame by frame until EntryPoint is initialised, then
 * posts its messages in the order given.
 */
#include "app/shell/shell_setup.h"

#include <memory>
#include <string>
#include <vector>

#include "boot/dev/bundle_run.h"
#include "boot/scenes/boot_scenes.h"
#include "boot/entry/entry_point.h"
#include "boot/entry/local_run.h"
#include "components/motion/motion_module.h"
#include "components/paged/paged_module.h"
#include "components/effects/effects_module.h"
#include "components/radar/radar_module.h"
#include "components/sprite_anim/sprite_anim_module.h"
#include "components/skeleton_anim/skeleton_anim_module.h"
#include "components/story/story_module.h"
#include "engine/core/messages.h"
#include "engine/core/object.h"
#include "engine/demo/demo_components.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/registration/register_all.h"
#include "localization/ec_localization.h"
#include "localization/ui/localization_ui_module.h"
#include "lua/gameutil/game_lua_interface.h"
#include "lua/gameutil_camera/camera_gameutil.h"
#include "lua/gameutil_render/gameutil_render.h"
#include "lua/gui/gui_module.h"
#include "lua/tween_bridge/tween_bridge.h"
#include "network/boot/network_boot.h"
#include "network/http_lua/gameutil_http.h"
#include "platform/lua/platform_module.h"
#include "resources/module/resources_module.h"
#include "resources/update/update_module.h"
#include "resources/refs/asset_refs_module.h"
#include "services/debug_draw/debug_draw_module.h"
#include "services/lua/services_module.h"
#include "services/scene/bind_ec_scene_manager.h"
#include "services/sound/sound_module.h"
#include "storage/lua/storage_bindings.h"
#include "storage/native/system_and_vimbra.h"
#include "util/text/format.h"

namespace app {

namespace {

// `--native-message`: posted the way the platform code posts them, to the object "SystemAndVimbra"
// through the engine's message-to-object path, once the game has started (StartGame has run, so the
// scripts could register their callback). Until then they are held.
class NativeMessagesModule final : public engine::Module {
public:
    // Takes the list by value and moves it in, so the module owns its messages and does not depend
    // on the caller's options staying alive.
    explicit NativeMessagesModule(std::vector<std::string> messages) : messages_(std::move(messages)) {}
    std::string_view Name() const override { return "native-messages"; }
    void InstallSystems(engine::Player& player) override {
        // The system works on a copy held by shared_ptr: the lambda can empty it without touching
        // messages_, and it does not rely on this module's lifetime. Each call of InstallSystems
        // starts again with the full list.
        auto pending = std::make_shared<std::vector<std::string>>(messages_);
        // Remembers that the waiting notice was logged; without it the log would get the same line
        // on every frame until the game has started.
        auto held = std::make_shared<bool>(false);
        player.AddSystem(
            engine::FramePhase::Update,
            [pending, held] {
                // The system stays installed for the whole run, so once the messages are out each
                // further frame ends here.
                if (pending->empty()) return;
                const EntryPoint* entry = EntryPoint::m_instance;
                // Three states count as not started: no entry object yet, one that has been
                // destroyed, and one whose m_bInited is still false. The null test has to come
                // first, since m_bInited is read through the pointer.
                if (entry == nullptr || !engine::IsAlive(entry) || !entry->m_bInited) {
                    if (!*held)
                        engine::Log::Info(util::text::FormatText("native messages: {0} held until the game has started",
                                                                 static_cast<int>(pending->size())));
                    *held = true;
                    // The messages stay in pending, so the next frame tries again; there is no
                    // time limit on the wait.
                    return;
                }
                // The result is dropped: the call comes before the posts because they address the
                // object by name, not by pointer.
                SystemAndVimbra::GetInstance();  // the object the platform code addresses
                for (auto& m : *pending) {
                    engine::Log::Info("native message " + SystemAndVimbra::CommandName(m) +
                                      " posted to SystemAndVimbra.SystemCallVimbra");
                    engine::Messages::Post(SystemAndVimbra::kObjectName, "SystemCallVimbra", m);
                }
                // Emptying the list makes each message go out once; without this they would be
                // posted again on every following frame.
                pending->clear();
            },
            "native-messages");
    }

private:
    std::vector<std::string> messages_;
};

}  // namespace

// The order of the Add calls is the order of the returned list, so moving a line changes the
// module order of every command that uses it. A new module belongs after those it builds on.
engine::ModuleList ShellModules(const ShellOptions& options) {
    engine::ModuleList list;
    // Goes first so that the shell's modules follow the engine's in the list.
    engine::AddEngineModules(list);
    list.Add<engine::demo::DemoModule>();
    list.Add<EntryModule>();
    list.Add<LocalizationModule>();
    list.Add<LuaHostModule>();
    list.Add<tween_bridge::TweenBridgeModule>();
    list.Add<gameutil_camera::CameraGameUtilModule>();
    list.Add<gameutil_render::RenderGameUtilModule>();
    list.Add<services::ServicesModule>();
    list.Add<SoundModule>();
    list.Add<services::DebugDrawModule>();
    list.Add<LocalizationUiModule>();
    list.Add<GuiModule>();
    list.Add<StorageModule>();
    list.Add<PlatformModule>();
    list.Add<SceneManagerModule>();
    list.Add<network_http_lua::HttpModule>();
    list.Add<Network::NetworkModule>();
    list.Add<resources::ResourcesModule>();
    list.Add<resources::UpdateModule>();
    list.Add<BootScenesModule>();
    list.Add<components::MotionModule>();
    list.Add<components::PagedModule>();
    list.Add<components::StoryModule>();
    list.Add<components::SkeletonAnimModule>();
    list.Add<components::RadarModule>();
    list.Add<components::SpriteAnimModule>();
    list.Add<components::EffectsModule>();
    list.Add<resources::AssetRefsModule>();
    // The development modules are left out of the list altogether when their flag is off, so a
    // normal run carries none of their systems.
    if (options.local) list.Add<LocalRunModule>();
    // Nothing here stops both flags from adding both modules; the run command rules that out with
    // excludes, and other callers should set at most one.
    if (options.bundles) list.Add<BundleRunModule>();
    // Skipped for an empty list, which saves a system that would have nothing to do on any frame.
    if (!options.nativeMessages.empty()) list.Add<NativeMessagesModule>(options.nativeMessages);
    return list;
}

}  // namespace app
