/*
 * Fills in the update panel and runs the modal question box, both built from templates whose
 * elements may be absent. A box gets its texts and callback from Show, while Start points the
 * native message channel at it. A button event or an accepted back key ends in Answer, which
 * closes the box and then reports the choice. OnDestroy gives the channel back. The static owner
 * pointer links boxes that overlap in time: the last one started holds the channel.
 */
#include "resources/update/update_panels.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "storage/native/system_and_vimbra.h"
#include "util/text/format.h"
#include "util/text/number.h"

namespace {
constexpr const char* kBackKeyCommand = "NativeCommand.OnAndroidKeyBack";

void SetLabel(engine::Text* label, const std::string& text) {
    if (engine::IsAlive(label)) label->SetText(text);
}
}  // namespace

// Leaves the panel with no notice showing; SetText brings the backdrop back, even for an empty
// text.
void UIResourcesUpdate::Init() {
    if (engine::IsAlive(background)) background->SetActive(false);
    SetLabel(label_plan, "");
}

// progress is a fraction of 1: 0.5 half-fills the bar and, with downloadPro empty, gives a
// percentage of 50 with two decimals. A non-empty downloadPro replaces only the label.
void UIResourcesUpdate::SetProgress(float progress, const std::string& downloadPro) {
    if (engine::IsAlive(m_progress)) m_progress->fillAmount = progress;
    SetLabel(label_progress, downloadPro.empty() ? util::text::FormatFixed(double(progress) * 100.0, 2) + "%" : downloadPro);
}

void UIResourcesUpdate::SetText(const std::string& text) {
    if (engine::IsAlive(background)) background->SetActive(true);
    SetLabel(label_plan, text);
}

void UIResourcesUpdate::SetTips(const std::string& text) { SetLabel(label_tips, text); }

void UIMessageBox::Show(const std::string& message, const std::string& yes, bool close, Callback callback) {
    SetLabel(mlabelMessage, message);
    SetLabel(mlabelBtnYes, yes);
    // OnNativeCall reads this flag too, so a box shown without a close control also ignores the
    // back key.
    showClose = close;
    if (engine::IsAlive(objClose)) objClose->SetActive(close);
    else engine::Log::Warning("UIMessageBox: the template has no close control (objClose)");
    m_callback = std::move(callback);
}

void UIMessageBox::Answer(bool accepted) {
    if (!engine::IsAlive(gameObject())) return;
    // The callback moves to a local so that it outlives the box, which is destroyed before the
    // call. The member is then set to null explicitly, because a moved-from std::function has an
    // unspecified value.
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    engine::Object::Destroy(gameObject());
    if (callback) callback(accepted);
}

void UIMessageBox::OnClickYes() { Answer(true); }
void UIMessageBox::OnClickNo() { Answer(false); }

void UIMessageBox::OnNativeCall(const std::string& message) {
    std::string cmd;
    try {
        auto doc = nlohmann::json::parse(message);
        if (doc.is_object()) {
            // A missing or non-string "cmd" leaves cmd empty, which matches no command below.
            if (auto it = doc.find("cmd"); it != doc.end() && it->is_string()) cmd = it->get<std::string>();
        }
    } catch (const nlohmann::json::exception&) {
        engine::Log::Warning("UIMessageBox: a native message that is not JSON is ignored");
        return;
    }
    engine::Log::Info(util::text::FormatText("onNativeCall  {0}", cmd));
    if (cmd == kBackKeyCommand && showClose) OnClickNo();
}

void UIMessageBox::Start() {
    s_backKeyOwner = this;
    auto self = engine::Share(this);
    // The listener holds a weak reference, so being registered does not keep the box alive, and a
    // message arriving after its end does nothing.
    std::weak_ptr<UIMessageBox> weak = self;
    SystemAndVimbra::GetInstance()->RegVimbraCallBackFunc([weak](const std::string& message) {
        if (auto box = weak.lock(); box && engine::IsAlive(box.get())) box->OnNativeCall(message);
    });
}

void UIMessageBox::OnDestroy() {
    m_callback = nullptr;
    // If box B started after box A, A's destruction stops here and B's listener stays installed.
    if (s_backKeyOwner != this) return;
    s_backKeyOwner = nullptr;
    if (auto* channel = engine::RecordedSingleton<SystemAndVimbra>()) channel->RegVimbraCallBackFunc({});
}

bool UIMessageBox::ReceiveMessage(std::string_view method, const std::string&) {
    if (method == "OnClickYes") OnClickYes();
    else if (method == "OnClickNo") OnClickNo();
    else return false;
    return true;
}

void RegisterUpdatePanels() {
    engine::TypeRegistry::Register<UIResourcesUpdate>("UIResourcesUpdate")
        .Field("background", &UIResourcesUpdate::background)
        .Field("label_plan", &UIResourcesUpdate::label_plan)
        .Field("label_progress", &UIResourcesUpdate::label_progress)
        .Field("m_progress", &UIResourcesUpdate::m_progress)
        .Field("label_tips", &UIResourcesUpdate::label_tips);
    engine::TypeRegistry::Register<UIMessageBox>("UIMessageBox")
        .Field("mlabelMessage", &UIMessageBox::mlabelMessage)
        .Field("mlabelBtnYes", &UIMessageBox::mlabelBtnYes)
        .Field("objClose", &UIMessageBox::objClose)
        .Field("showClose", &UIMessageBox::showClose);
}
