// The UI behaviour base, layout groups and the immediate-mode GUI utility from scripts.
#include <gtest/gtest.h>

#include "engine/ui/layout.h"
#include "engine_lua_fixture.h"
#include "lua/bindings/ui_names.h"

namespace {

// Checks that UI components, layout groups and the GUI utility work from Lua. The UI bindings join
// the engine's in one register before it is applied to the state, because UI types continue the
// chain of engine base types. Results are read back through Eval and, for one layout group,
// directly from the C++ component.
class UiBindingsTest : public bindtest::EngineLuaTest {
protected:
    void AddBindings() override {
        EngineLuaTest::AddBindings();
        lua::bindings::AddUiBindings(bindings);
    }
    void TearDown() override {
        EngineLuaTest::TearDown();
        // This value is static and the base fixture does not reset it; the control id a script
        // stores there would otherwise reach the next test.
        engine::GUIUtility::hotControl = 0;
    }
};

// Members resolve through the chain Image -> MaskableGraphic -> Graphic -> UIBehaviour -> Behaviour.
TEST_F(UiBindingsTest, UiTypesFindTheirBaseMembers) {
    ASSERT_EQ(Run(R"(
        local go = GameObject.GameObject("panel")
        img = go:AddComponent("Image")
        button = go:AddComponent("Button")
        maskable = img.maskable
        img.maskable = false
        active, buttonActive = img:IsActive(), button:IsActive()
        img.enabled = false
        inactive = img:IsActive()
        ui = go:GetComponent("UIBehaviour")
    )"), "");
    EXPECT_EQ(Eval("tostring(maskable) .. ' ' .. tostring(img.maskable)"), "true false");
    // IsActive follows the component's own enabled flag: only the image was disabled, and its game
    // object stayed active.
    EXPECT_EQ(Eval("tostring(active) .. ' ' .. tostring(buttonActive) .. ' ' .. tostring(inactive)"), "true true false");
    EXPECT_EQ(Eval("getmetatable(mtMaskableGraphic) == mtpGraphic and getmetatable(mtGraphic) == mtpUIBehaviour"), "true");
    // Asking for a base type finds a component of a derived type.
    EXPECT_EQ(Eval("ui ~= nil and ui.isActiveAndEnabled ~= nil"), "true");
}

TEST_F(UiBindingsTest, LayoutGroupsFromScripts) {
    ASSERT_EQ(Run(R"(
        local go = GameObject.GameObject("row")
        row = go:AddComponent("HorizontalLayoutGroup")
        row.spacing = 12
        row.padding = _Vector4Ctor_(1, 2, 3, 4)
        row.childForceExpandWidth = false
        row.enabled = false
        grid = GameObject.GameObject("grid"):AddComponent("GridLayoutGroup")
        grid.cellSize = _Vector2Ctor_(64, 32)
        grid.constraint = 1
        grid.constraintCount = 4
        col = GameObject.GameObject("col"):AddComponent("VerticalLayoutGroup")
    )"), "");
    // Looking at the C++ object shows that the assignments reached the component and not just the
    // Lua side. Find still works because only the component is disabled, not its game object.
    auto* row = engine::GameObject::Find("row")->GetComponent<engine::HorizontalLayoutGroup>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spacing, 12);
    EXPECT_EQ(row->padding, glm::vec4(1, 2, 3, 4));
    EXPECT_FALSE(row->childForceExpandWidth);
    EXPECT_FALSE(row->enabled());
    EXPECT_EQ(Eval("row.padding.w .. ' ' .. row.gameObject.name"), "4 row");
    EXPECT_EQ(Eval("grid.cellSize.x .. ' ' .. grid.cellSize.y .. ' ' .. grid.constraint .. ' ' .. grid.constraintCount"),
              "64 32 1 4");
    EXPECT_EQ(Eval("col.childControlHeight"), "true");
}

TEST_F(UiBindingsTest, GuiUtilityControlIdsAndPoints) {
    ASSERT_EQ(Run(R"(
        a, b = GUIUtility.GetControlID(), GUIUtility.GetControlID(7)
        GUIUtility.hotControl = b
        p = GUIUtility.ScreenToGUIPoint(_Vector2Ctor_(10, 20))
        q = GUIUtility.GUIToScreenPoint(p)
    )"), "");
    // Ids are handed out in sequence; the argument 7 does not become the id.
    EXPECT_EQ(Eval("b - a"), "1");
    EXPECT_EQ(Eval("GUIUtility.hotControl == b"), "true");
    // Only the round trip is checked, so the test does not fix where the GUI's origin lies.
    EXPECT_EQ(Eval("q.x .. ' ' .. q.y"), "10 20");
    engine::GUI::RunOnGUI();  // each OnGUI pass numbers its controls from 1
    EXPECT_EQ(Eval("GUIUtility.GetControlID()"), "1");
}

}  // namespace
