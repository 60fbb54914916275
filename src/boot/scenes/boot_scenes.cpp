/*
 * Carries the player from the consent question to the running game, one scene at a time. Each
 * behaviour does its work in Start or in a routine begun there, and the chain moves on by loading
 * the next scene by name. Consent is kept in the player preferences, so an accepted answer skips
 * the panel on later starts. Options set on the update scene pass through ECGlobal and
 * ResourcesManager's static fields, which must be filled before the resource check begins. The
 * last step waits on EntryPoint's initialization.
 */
#include "boot/scenes/boot_scenes.h"

#include <glm/gtc/quaternion.hpp>

#include "boot/config/ec_global.h"
#include "boot/entry/entry_point.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene_manager.h"
#include "localization/ec_localization.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/store/tap_tap_interface.h"
#include "resources/update/resources_manager.h"
#include "services/scene/ec_scene_manager.h"
#include "services/scene_utils/scene_utils.h"
#include "util/text/format.h"
#include "util/text/strings.h"

using util::text::FormatText;

namespace {
constexpr const char* kUIRootName = "UI_Root(2D)";
constexpr const char* kUIRootTemplate = "Prefabs/UI_Root(2D)";
constexpr const char* kPrivacyTemplate = "Prefabs/panel_privacy";

bool IsWebAddress(const std::string& url) {
    const std::string lower = util::text::ToLowerAscii(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}
}  // namespace

engine::GameObject* EnsureUIRoot() {
    if (engine::GameObject* root = engine::GameObject::Find(kUIRootName)) return root;
    auto tpl = engine::Resources::LoadTemplate(kUIRootTemplate);
    if (!tpl) {
        engine::Log::Error(std::string("no UI root template ") + kUIRootTemplate);
        return nullptr;
    }
    auto root = engine::Object::Instantiate(tpl.get());
    // The lookup above goes by this name, so the rename lets the next call find this root instead
    // of creating a second one.
    root->SetName(kUIRootName);
    return root.get();
}

void ObjectDontDestroy::Start() { engine::Object::DontDestroyOnLoad(gameObject()); }

void UIPrivacyBox::Answer(bool accepted) {
    if (answered_) return;
    answered_ = true;
    // The callback is moved to a local and the panel marked for destruction before the call, so
    // the callback may load a scene or quit without depending on this object's members.
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    engine::Object::Destroy(gameObject());
    if (callback) callback(accepted);
}

void UIPrivacyBox::OpenPage(const char* setting) {
    const std::string url = engine::Settings::GetString(setting);
    if (url.empty()) {
        engine::Log::Warning(FormatText("UIPrivacyBox: the setting {0} is not set; nothing is opened", setting));
        return;
    }
    if (!IsWebAddress(url)) {
        engine::Log::Warning(FormatText("UIPrivacyBox: the setting {0} is not an http or https address; nothing is opened", setting));
        return;
    }
    engine::Application::OpenURL(url);
}

void UIPrivacyBox::OnClickAgreement() { OpenPage(kAgreementSetting); }
void UIPrivacyBox::OnClickPrivacy() { OpenPage(kPrivacySetting); }

// Maps a method name sent as text to its click handler. The argument is ignored, and false tells
// the caller that the name is not one of the four handled here.
bool UIPrivacyBox::ReceiveMessage(std::string_view method, const std::string&) {
    if (method == "OnClickYes") OnClickYes();
    else if (method == "OnClickNo") OnClickNo();
    else if (method == "OnClickAgreement") OnClickAgreement();
    else if (method == "OnClickPrivacy") OnClickPrivacy();
    else return false;
    return true;
}

void Privacy::OnChoice(bool accepted) {
    if (!accepted) {
        engine::Log::Info("Privacy: refused; quitting");
        engine::Application::Quit();
        // Returns before the preference is written, so a refusal is not remembered and the next
        // start asks again.
        return;
    }
    // Start reads the same key and takes any nonzero value as consent. The value is saved before
    // the scene change, so the answer does not depend on a later save.
    engine::PlayerPrefs::SetInt(kAcceptPrivacyKey, 1);
    engine::PlayerPrefs::Save();
    engine::SceneManager::LoadScene("Default");
}

void Privacy::Start() {
    // The default of 0 makes a missing preference count as not yet accepted, which leads to the
    // panel.
    if (engine::PlayerPrefs::GetInt(kAcceptPrivacyKey, 0) != 0) {
        engine::SceneManager::LoadScene("Default");
        return;
    }
    engine::GameObject* root = EnsureUIRoot();
    engine::GameObject* canvas = root ? ECVimbraHelper::FindChild(root, "UICanvas") : nullptr;
    if (!canvas) {
        engine::Log::Error("Privacy: no UICanvas under the UI root; the consent panel cannot be shown");
        return;
    }
    auto tpl = engine::Resources::LoadTemplate(kPrivacyTemplate);
    if (!tpl) {
        engine::Log::Error(std::string("Privacy: no consent panel template ") + kPrivacyTemplate);
        return;
    }
    auto panel = engine::Object::Instantiate(tpl.get(), canvas->transform());
    panel->transform()->SetLocalPosition({0, 0, 0});
    // glm::quat takes w first, so this is the identity rotation.
    panel->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    panel->transform()->SetLocalScale({1, 1, 1});
    auto* box = panel->GetComponent<UIPrivacyBox>();
    if (!box) {
        engine::Log::Error("Privacy: the consent panel has no UIPrivacyBox");
        return;
    }
    // OnChoice is static, so the stored callback holds no pointer to this Privacy object and stays
    // valid if the object goes away first.
    box->SetCallback(&Privacy::OnChoice);
}

void Default::Start() { StartRoutine(Run()); }

engine::Routine Default::Run() {
    TalkingDataInterface::OnStart();
    TalkingDataInterface::Startup("启动游戏");
    co_await engine::NextFrame{};
    StartGame();
}

void Default::StartGame() { engine::SceneManager::LoadScene("UpdateGame"); }

std::string UpdateGameResources::LanguageName(int32_t systemLanguage) {
    if (systemLanguage == 6 || systemLanguage == 40) return "Chinese";
    if (systemLanguage == 41) return "ChineseTraditional";
    return "English";
}

void UpdateGameResources::Start() { StartRoutine(Run()); }

engine::Routine UpdateGameResources::Run() {
    // The scene holds a number while ECGlobal holds a name: 41 is stored as "ChineseTraditional",
    // and an unlisted value such as 10 as "English".
    ECGlobal::DefaultLanguage = LanguageName(DefaultLanguage);
    ECGlobal::MultiLanguage = LocalizationSupport;
    ECGlobal::IsLogDB = IsLogDB;
    ECGlobal::GAME_URL = GAME_URL;
    engine::Log::Info(FormatText("屏幕分辨率：{0}  {1}", engine::Screen::width(), engine::Screen::height()));
    engine::Log::Info(FormatText("只读路径：{0}", engine::Application::streamingAssetsPath()));
    engine::Log::Info(FormatText("沙盒路径：{0}", engine::Application::persistentDataPath()));
    if (ECGlobal::IsDebug) engine::Log::Info("当前处于 Debug 模式，可能打印测试日志，发布时请关闭");
    engine::Log::Info(FormatText("当前渠道={0} bugly={1}  统计开关={2}", ChannelTypeName(ECGlobal::mChannelType),
                                 util::text::BoolText(ECGlobal::IsEnabledBugly),
                                 util::text::BoolText(ECGlobal::IsEnabledTalkingdata)));
    TalkingDataInterface::Startup("进入启动场景");
    ECLocalization::GetInstance()->Init();
    TapTapInterface::InitUpdate();
    // Overwrites whatever the scene stored in this registered field, so the scene's value does not
    // choose the mode here.
    m_ResourcesMode = int32_t(ResourceMode::Internet);
    ResourcesManager::m_LoadResourcesMode = ResourceMode::Internet;
    ResourcesManager::m_RealtimeResources = RealtimeResources;
    ResourcesManager::m_ReaktimeConfig = RealtimeConfig;
    {
        // MainGame is loaded by the callback handed to Initialize, not by the code after the wait.
        // The end of co_await alone therefore does not change the scene.
        engine::Routine check = ResourcesManager::GetInstance()->Initialize(
            [] { ECSceneManager::GetInstance()->LoadScene("MainGame", nullptr); });
        co_await check;
    }
    co_await engine::NextFrame{};
}

void MainGame::Start() { StartRoutine(Run()); }

engine::Routine MainGame::Run() {
    // The result is not checked: EnsureUIRoot logs a missing template and Lua is started all the
    // same.
    EnsureUIRoot();
    // Instance finds or creates the EntryPoint. Its Initialize returns at once when the game is
    // already started or starting, so entering this scene again does not put a second Lua state
    // over the running one.
    engine::Routine init = EntryPoint::Instance()->Initialize();
    co_await init;
}

void RegisterBootSceneComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<ObjectDontDestroy>("ObjectDontDestroy");
    TypeRegistry::Register<UIPrivacyBox>("UIPrivacyBox");
    TypeRegistry::Register<Privacy>("Privacy");
    TypeRegistry::Register<Default>("Default");
    // The scene options are bound by name to the members that Run reads, so a new option needs a
    // Field line here besides its member.
    TypeRegistry::Register<UpdateGameResources>("UpdateGameResources")
        .Field("m_ResourcesMode", &UpdateGameResources::m_ResourcesMode)
        .Field("RealtimeResources", &UpdateGameResources::RealtimeResources)
        .Field("RealtimeConfig", &UpdateGameResources::RealtimeConfig)
        .Field("DefaultLanguage", &UpdateGameResources::DefaultLanguage)
        .Field("LocalizationSupport", &UpdateGameResources::LocalizationSupport)
        .Field("IsLogDB", &UpdateGameResources::IsLogDB)
        .Field("GAME_URL", &UpdateGameResources::GAME_URL);
    TypeRegistry::Register<MainGame>("MainGame");
}

// UpdateGameResources::Run later assigns the language, localization, log and game address values
// in ECGlobal, replacing whatever they held after this call.
bool BootScenesModule::OnRunStart() {
    ECGlobal::ApplySettings();
    return true;
}
