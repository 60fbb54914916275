#pragma once
// The screens of the start-up update check.
//
// UIResourcesUpdate: the update panel (progress bar, progress label, tip line, notice text over a
// backdrop). Every element may be left empty in the template; operations skip empty ones.
//
// UIMessageBox: a modal question with a confirm button and an optional close control; while it
// lives it answers the device's back key (SystemAndVimbra's shell-side listener). The callback runs
// at most once: it is cleared before it is called, so a double tap, or a tap plus the back key,
// does not answer twice. A box only clears the back-key listener when the listener is still its own.
// Both react to the template's buttons through persistent listeners ("OnClickYes", "OnClickNo").
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

class UIResourcesUpdate : public engine::Behaviour {
public:
    engine::GameObject* background = nullptr;
    engine::Text* label_plan = nullptr;
    engine::Text* label_progress = nullptr;
    engine::Image* m_progress = nullptr;
    engine::Text* label_tips = nullptr;

    void Init();
    void SetProgress(float progress, const std::string& downloadPro);
    void SetText(const std::string& text);
    void SetTips(const std::string& text);

    std::string_view TypeName() const override { return "UIResourcesUpdate"; }
};

class UIMessageBox : public engine::Behaviour {
public:
    using Callback = std::function<void(bool accepted)>;

    engine::Text* mlabelMessage = nullptr;
    engine::Text* mlabelBtnYes = nullptr;
    engine::GameObject* objClose = nullptr;
    bool showClose = false;
    Callback m_callback;

    void Show(const std::string& message, const std::string& yes, bool showClose, Callback callback);
    void OnClickYes();
    void OnClickNo();
    // The back-key listener's body: one native message (JSON with "cmd").
    void OnNativeCall(const std::string& message);

    std::string_view TypeName() const override { return "UIMessageBox"; }
    void Start() override;
    void OnDestroy() override;
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

    // The box whose back-key listener is installed, if any.
    static UIMessageBox* BackKeyOwner() { return s_backKeyOwner; }

private:
    void Answer(bool accepted);
    static inline UIMessageBox* s_backKeyOwner = nullptr;
};

// Registers both with the engine's type registry.
void RegisterUpdatePanels();
