#pragma once
// The boot chain, one small behaviour per scene:
//   "Privacy"    Privacy: asks once for consent (preference AcceptPivacy); refusing quits
//   "Default"    Default: starts analytics, reports the launch, loads "UpdateGame"
//   "UpdateGame" UpdateGameResources: the scene's options into ECGlobal, the environment in the
//                log, the language table, the store's update SDK, then ResourcesManager's check;
//                when it finishes, ECSceneManager loads "MainGame"
//   "MainGame"   MainGame: makes sure the UI root exists, then EntryPoint's Initialize (Lua)
// ObjectDontDestroy keeps its scene object across scene loads. The scenes and the templates they
// instantiate ("Prefabs/UI_Root(2D)", "Prefabs/panel_privacy", ...) are the shell's own resources;
// a game folder may override each.
//
// The consent panel (UIPrivacyBox) takes the first answer only: clicks after it (a double tap, Yes
// then No in one frame) are ignored. Its links open the settings "consent.agreementURL" and
// "consent.privacyURL" when they are http or https addresses, and do nothing (logged) otherwise.
// A gate whose canvas or panel template is missing logs and stays: consent is never skipped.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "lua/module/shell_module.h"

inline constexpr const char* kAcceptPrivacyKey = "AcceptPivacy";

class ObjectDontDestroy : public engine::Behaviour {
public:
    std::string_view TypeName() const override { return "ObjectDontDestroy"; }
    void Start() override;
};

class UIPrivacyBox : public engine::Behaviour {
public:
    using Callback = std::function<void(bool accepted)>;
    static constexpr const char* kAgreementSetting = "consent.agreementURL";
    static constexpr const char* kPrivacySetting = "consent.privacyURL";

    Callback m_callback;

    void SetCallback(Callback callback) { m_callback = std::move(callback); }
    void OnClickYes() { Answer(true); }
    void OnClickNo() { Answer(false); }
    void OnClickAgreement();
    void OnClickPrivacy();
    bool answered() const { return answered_; }

    std::string_view TypeName() const override { return "UIPrivacyBox"; }
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

private:
    void Answer(bool accepted);
    static void OpenPage(const char* setting);
    bool answered_ = false;
};

class Privacy : public engine::Behaviour {
public:
    std::string_view TypeName() const override { return "Privacy"; }
    void Start() override;
    // The choice function of the panel.
    static void OnChoice(bool accepted);
};

class Default : public engine::Behaviour {
public:
    std::string_view TypeName() const override { return "Default"; }
    void Start() override;
    void StartGame();

private:
    engine::Routine Run();
};

class UpdateGameResources : public engine::Behaviour {
public:
    int32_t m_ResourcesMode = 1;
    bool RealtimeResources = false;
    bool RealtimeConfig = false;
    int32_t DefaultLanguage = 6;  // the engine's device language: 6 Chinese, 40/41 Simplified/Traditional
    bool LocalizationSupport = true;
    bool IsLogDB = false;
    std::string GAME_URL;

    // "Chinese" for 6 and 40, "ChineseTraditional" for 41, else "English".
    static std::string LanguageName(int32_t systemLanguage);

    std::string_view TypeName() const override { return "UpdateGameResources"; }
    void Start() override;

private:
    engine::Routine Run();
};

class MainGame : public engine::Behaviour {
public:
    std::string_view TypeName() const override { return "MainGame"; }
    void Start() override;

private:
    engine::Routine Run();
};

// Finds the UI root "UI_Root(2D)" or instantiates it from "Prefabs/UI_Root(2D)" under that exact
// name; null (logged) when the template is missing.
engine::GameObject* EnsureUIRoot();

void RegisterBootSceneComponents();

// The boot chain as a shell module ("boot-scenes"): its types, and ECGlobal's deployment settings at
// run start.
class BootScenesModule final : public ShellModule {
public:
    std::string_view Name() const override { return "boot-scenes"; }
    void RegisterTypes() override { RegisterBootSceneComponents(); }
    bool OnRunStart() override;
};
