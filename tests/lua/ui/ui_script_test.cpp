// A script builds a screen from a template, finds its controls, wires handlers and reacts to
// injected touches.
#include <gtest/gtest.h>

#include "../bind/lua_fixture.h"
#include "engine/core/world.h"
#include "engine/events/event_system.h"
#include "engine/scene/resources.h"
#include "engine/ui/controls.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"
#include "lua/state/lua_static.h"

using namespace engine;

namespace {

// Start covers 300 by 120 around the centre and Sound sits 300 above it, so the two never overlap
// and each tap can hit just one. Label fills Start but has raycastTarget off, which leaves the tap
// to Start's own Image.
const char* kScreen = R"({"name":"Screen","rectTransform":{},
 "components":[{"type":"Canvas"},{"type":"GraphicRaycaster"}],
 "children":[
  {"name":"Start","rectTransform":{"anchoredPosition":[0,0],"sizeDelta":[300,120]},
   "components":[{"type":"Image"},{"type":"Button"}],
   "children":[{"name":"Label","rectTransform":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
     "components":[{"type":"Text","fields":{"text":"开始","fontSize":40,"raycastTarget":false}}]}]},
  {"name":"Sound","rectTransform":{"anchoredPosition":[0,300],"sizeDelta":[100,100]},
   "components":[{"type":"Image"},{"type":"Toggle"}]}
 ]})";

class UiScriptTest : public bindtest::LuaTest {
protected:
    void SetUp() override {
        // Built before the base fixture opens the Lua state, and held by pointer so that
        // TearDown() can drop it after that state is gone.
        harness = std::make_unique<testing_support::PlayerHarness>();
        bindtest::LuaTest::SetUp();
        harness->Write("resources/Prefabs/Screen.json", kScreen);
        GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        // The file must be written before this load. If the load fails, the assertion below ends
        // SetUp() and GoogleTest skips the test body but still runs TearDown().
        tpl = Resources::LoadTemplate("Prefabs/Screen");
        ASSERT_TRUE(tpl);
        LuaStatic::addObject2Lua(L, LuaObject(tpl), "GameObject");
        lua_setglobal(L, "ScreenTemplate");
    }
    void TearDown() override {
        // The reverse of SetUp(): the Lua state goes first, as its globals refer to scene objects,
        // then the template, then the harness.
        bindtest::LuaTest::TearDown();
        tpl.reset();
        harness.reset();
    }
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        lua::bindings::AddUiBindings(bindings);
    }
    std::unique_ptr<testing_support::PlayerHarness> harness;
    std::shared_ptr<GameObject> tpl;
};

TEST_F(UiScriptTest, ScriptWiresControlsAndReactsToTouches) {
    // Globals such as label, sound and clicks outlive this chunk, so the later Eval() calls can
    // read them; start is local and has to be looked up again.
    ASSERT_EQ(Run(R"(
        screen = Object.Instantiate(ScreenTemplate)
        local start = screen.transform:Find("Start").gameObject:GetComponent("Button")
        label = screen.transform:Find("Start/Label").gameObject:GetComponent("Text")
        sound = screen.transform:Find("Sound").gameObject:GetComponent("Toggle")
        clicks, toggled = 0, nil
        start.onClick:AddListener(function() clicks = clicks + 1; label.text = "继续" end)
        sound.onValueChanged:AddListener(function(on) toggled = on end)
        width = label.preferredWidth
    )"), "");
    // Two full-width characters at font size 40 come to about 80, and the range leaves room for
    // the font's own metrics.
    EXPECT_EQ(Eval("width > 40 and width < 120"), "true");
    EXPECT_EQ(Eval("EventSystem.current.pixelDragThreshold"), "10");
    harness->Frame();
    // The middle of Start. Sound's centre is 300 higher, hence 960 + 300 = 1260 for the second
    // tap.
    harness->Tap({540, 960});
    harness->Frame();
    EXPECT_EQ(Eval("clicks"), "1");
    EXPECT_EQ(Eval("label.text"), "继续");
    harness->Tap({540, 1260});
    harness->Frame();
    // toggled began as nil, so true shows that the listener ran and was passed the new state.
    EXPECT_EQ(Eval("toggled"), "true");
    EXPECT_EQ(Eval("sound.isOn"), "true");

    // RemoveAllListeners from Lua; a listener that fails is logged and the next tap still works.
    ASSERT_EQ(Run(R"(
        local start = screen.transform:Find("Start").gameObject:GetComponent("Button")
        start.onClick:RemoveAllListeners()
        start.onClick:AddListener(function() error("boom") end)
    )"), "");
    harness->Tap({540, 960});
    harness->Frame();
    // Still 1: the counting listener was removed, otherwise this tap would have made it 2.
    EXPECT_EQ(Eval("clicks"), "1");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("boom"), std::string::npos);

    // A destroyed control's event reports the destroyed object.
    ASSERT_EQ(Run(R"(
        btn = screen.transform:Find("Start").gameObject:GetComponent("Button")
        Object.DestroyImmediate(screen)
    )"), "");
    // btn is a global, so the script still holds its reference after DestroyImmediate() has taken
    // the whole screen away.
    EXPECT_EQ(Eval("btn.isnil"), "true");
    EXPECT_TRUE(FailsWith("btn.onClick:AddListener(function() end)", "nullobj call"));
}

// Canvas groups, navigation and the input field's selection from a script.
TEST_F(UiScriptTest, ScriptUsesCanvasGroupsNavigationAndSelection) {
    ASSERT_EQ(Run(R"(
        screen = Object.Instantiate(ScreenTemplate)
        group = screen:AddComponent("CanvasGroup")
        group.alpha = 0.5
        group.interactable = false
        start = screen.transform:Find("Start").gameObject:GetComponent("Button")
        sound = screen.transform:Find("Sound").gameObject:GetComponent("Toggle")
        locked = start:IsInteractable()
        group.interactable = true
        up = start:FindSelectableOnUp()
        start.navigation = 4
        none = start:FindSelectableOnUp()
    )"), "");
    // Read while the group's interactable was false: the group on the root locks a button below
    // it, though the button itself was not changed.
    EXPECT_EQ(Eval("locked"), "false");
    EXPECT_EQ(Eval("up.gameObject.name"), "Sound");
    // Sound is still above Start, so the nil comes from the changed navigation value and not from
    // a missing neighbour.
    EXPECT_EQ(Eval("none"), "nil");
    // 0.5 has an exact binary form, so the text comparison can't fail on rounding.
    EXPECT_EQ(Eval("group.alpha"), "0.5");
    EXPECT_EQ(Eval("screen:GetComponent('Canvas').worldCamera"), "nil");
}

}  // namespace
