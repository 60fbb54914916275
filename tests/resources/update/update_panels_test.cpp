#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/scenes/boot_scenes.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "resources/update/update_panels.h"
#include "storage/native/system_and_vimbra.h"

namespace {

using engine::GameObject;
using engine::Object;

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUpdatePanels();
        RegisterBootSceneComponents();
        engine::Resources::SetBuiltinDir((testing_support::SourceDir() / "resources").string());
        engine::Resources::ConfigureForGame(h.gameDir());
    }
    template <class T>
    T* Spawn(const char* tpl) {
        auto t = engine::Resources::LoadTemplate(tpl);
        EXPECT_TRUE(t) << tpl;
        if (!t) return nullptr;
        auto go = Object::Instantiate(t.get());
        objects.push_back(go);
        return go->GetComponent<T>();
    }
    testing_support::PlayerHarness h;
    std::vector<std::shared_ptr<GameObject>> objects;
};

TEST_F(PanelsTest, UpdatePanelShowsProgressTextAndNotice) {
    auto* panel = Spawn<UIResourcesUpdate>("Prefabs/panel_update");
    ASSERT_TRUE(panel);
    panel->Init();
    EXPECT_FALSE(panel->background->activeSelf());
    panel->SetProgress(0.5f, "");
    EXPECT_EQ(panel->label_progress->text, "50.00%");
    EXPECT_FLOAT_EQ(panel->m_progress->fillAmount, 0.5f);
    panel->SetProgress(0.5f, "1.00/2.00MB");
    EXPECT_EQ(panel->label_progress->text, "1.00/2.00MB");
    panel->SetText("维护中");
    EXPECT_TRUE(panel->background->activeSelf());
    EXPECT_EQ(panel->label_plan->text, "维护中");
    panel->SetTips("加载本地资源");
    EXPECT_EQ(panel->label_tips->text, "加载本地资源");
}

TEST_F(PanelsTest, MessageBoxAnswersOnceEvenForADoubleTapOrATapPlusTheBackKey) {
    auto* box = Spawn<UIMessageBox>("Prefabs/panel_updatemessagebox");
    ASSERT_TRUE(box);
    std::vector<bool> answers;
    box->Show("问题", "下载", true, [&](bool yes) { answers.push_back(yes); });
    h.Frame();  // Start: the back-key listener
    EXPECT_TRUE(box->objClose->activeSelf());
    EXPECT_EQ(box->mlabelBtnYes->text, "下载");
    box->OnClickYes();
    box->OnClickYes();
    SystemAndVimbra::GetInstance()->SystemCallVimbra(R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    h.Frame();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(engine::IsAlive(box->gameObject()));
}

TEST_F(PanelsTest, BackKeyClosesOnlyABoxWithACloseControlAndAnOldBoxLeavesTheNewOnesListener) {
    auto* locked = Spawn<UIMessageBox>("Prefabs/panel_updatemessagebox");
    std::vector<bool> lockedAnswers;
    locked->Show("重试?", "重试", false, [&](bool yes) { lockedAnswers.push_back(yes); });
    h.Frame();
    EXPECT_FALSE(locked->objClose->activeSelf());
    SystemAndVimbra::GetInstance()->SystemCallVimbra(R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    EXPECT_TRUE(lockedAnswers.empty());

    auto* second = Spawn<UIMessageBox>("Prefabs/panel_updatemessagebox");
    std::vector<bool> answers;
    second->Show("下载?", "下载", true, [&](bool yes) { answers.push_back(yes); });
    h.Frame();  // the second box's listener replaces the first's
    locked->OnClickYes();
    h.Frame();  // the first box is gone, and must not take the listener with it
    EXPECT_EQ(lockedAnswers, std::vector<bool>{true});
    SystemAndVimbra::GetInstance()->SystemCallVimbra(R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    EXPECT_EQ(answers, std::vector<bool>{false});
    h.Frame();
    EXPECT_FALSE(engine::IsAlive(second->gameObject()));
}

TEST_F(PanelsTest, ConsentPanelTakesTheFirstAnswerOnly) {
    auto* box = Spawn<UIPrivacyBox>("Prefabs/panel_privacy");
    ASSERT_TRUE(box);
    std::vector<bool> answers;
    box->SetCallback([&](bool yes) { answers.push_back(yes); });
    box->OnClickYes();
    box->OnClickNo();
    box->OnClickYes();
    h.Frame();
    EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST_F(PanelsTest, ConsentLinksOpenOnlyWebAddressesFromTheSettings) {
    std::vector<std::string> opened;
    engine::Application::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto* box = Spawn<UIPrivacyBox>("Prefabs/panel_privacy");
    testing_support::LogCapture log;
    box->OnClickAgreement();  // unset
    engine::Settings::Set({{"consent", {{"agreementURL", "file:///etc/passwd"}, {"privacyURL", "https://example.com/privacy"}}}});
    box->OnClickAgreement();
    box->OnClickPrivacy();
    engine::Application::SetUrlOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/privacy"});
    EXPECT_TRUE(log.Contains("consent.agreementURL is not set"));
    EXPECT_TRUE(log.Contains("consent.agreementURL is not an http or https address"));
}

TEST(BootOptions, DefaultLanguageOption) {
    EXPECT_EQ(UpdateGameResources::LanguageName(6), "Chinese");
    EXPECT_EQ(UpdateGameResources::LanguageName(40), "Chinese");
    EXPECT_EQ(UpdateGameResources::LanguageName(41), "ChineseTraditional");
    EXPECT_EQ(UpdateGameResources::LanguageName(22), "English");  // Japanese
}

}  // namespace
namespace {

// The root keeps "UICanvas", where the panels go, across frames (the canvas's own layout included).
TEST_F(PanelsTest, UIRootKeepsItsCanvasChild) {
    auto t = engine::Resources::LoadTemplate("Prefabs/UI_Root(2D)");
    ASSERT_TRUE(t);
    auto go = Object::Instantiate(t.get());
    h.Frames(2);
    engine::Transform* canvas = go->transform()->Find("UICanvas");
    ASSERT_TRUE(canvas);
    glm::vec3 c[4];
    static_cast<engine::RectTransform*>(canvas)->GetWorldCorners(c);
    EXPECT_FLOAT_EQ(c[2].x - c[0].x, 1080);  // it covers the screen
    EXPECT_FLOAT_EQ(c[2].y - c[0].y, 1920);
}

}  // namespace
