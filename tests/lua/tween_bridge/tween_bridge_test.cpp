// TweenBridge from scripts, tweens driven by the player's frames.
#include "lua/tween_bridge/tween_bridge.h"

#include <gtest/gtest.h>

#include "../bind/lua_fixture.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"

namespace {

using engine::tween::Tweens;

// The harness h supplies the clock and the frames, so tweens started by a script advance as a test
// calls Step().
class TweenBridgeTest : public bindtest::LuaTest {
protected:
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        lua::bindings::AddUiBindings(bindings);
        // Register() works on L itself, while the two calls above fill bindings, so the state must
        // be open when this hook runs.
        tween_bridge::Register(L);
    }
    // Frames of 0.1 s.
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) {
            // Tops up the frame's own time to 0.1 s, so Step(5) is 0.5 s of tween time.
            h.clock().Advance(0.1 - h.frameTime());
            h.Frame();
        }
    }
    testing_support::PlayerHarness h;
};

TEST_F(TweenBridgeTest, MoveTextCameraAndAnchorPosition) {
    auto panel = engine::GameObject::Create("panel", true);
    LuaStatic::addObject2Lua(L, LuaObject(engine::Share(panel->transform())), "RectTransform");
    lua_setglobal(L, "panel");
    ASSERT_EQ(Run(R"(
        go = GameObject.GameObject("mover")
        go.transform.position = Vector3(0, 0, 0)
        TweenBridge.TransformDoMove(go.transform, Vector3(10, 0, 0), 1, 1)
        TweenBridge.TransformDoMove(go.transform, Vector3(0, 4, 0), 1, 1)  -- both run
        label = GameObject.GameObject("label"):AddComponent("Text")
        typing = TweenBridge.StringDoText(label, "<b>你好</b>ab", 1, nil)
        cam = GameObject.GameObject("cam"):AddComponent("Camera")
        cam.orthographicSize = 5
        TweenBridge.CameraOrthographicTo(cam, 10, 1, 1)
        TweenBridge.RectDoAnchorPos(panel, 100, 50, 1)
        TweenBridge.TransformDoMove(nil, Vector3(1, 1, 1), 1)      -- no target: nothing
        TweenBridge.CameraOrthographicTo(label, 1, 1)              -- not a camera: nothing
        none = TweenBridge.StringDoText(cam, "x", 1)
        TweenBridge.TransformDoMove(go.transform, Vector3(0, 0, 0), 0.1, 99)  -- an unknown ease
    )"), "");
    EXPECT_EQ(Eval("none"), "nil");
    EXPECT_EQ(Eval("typing ~= nil and typing:IsPlaying()"), "true");
    Step(5);
    // Half of a one second tween with a linear result: 5 + (10 - 5) * 0.5 = 7.5.
    EXPECT_EQ(Eval("cam.orthographicSize"), "7.5");
    EXPECT_EQ(Eval("label.text"), "<b>你好</b>a");  // three of four characters at OutQuad(0.5), the tags whole
    // The total is now 1.1 s, one step past the one second duration, so rounding in the summed
    // steps can't leave a tween unfinished.
    Step(6);
    EXPECT_EQ(Eval("label.text"), "<b>你好</b>ab");
    EXPECT_EQ(Eval("cam.orthographicSize"), "10");
    EXPECT_EQ(Eval("panel.anchoredPosition.x"), "100");
    // Two moves write the same position, so the sum is checked: (10, 0, 0) and (0, 4, 0) both
    // pass, and the order of the writes stays open.
    EXPECT_EQ(Eval("go.transform.position.x + go.transform.position.y > 0"), "true");
    // Also shows that the calls with a nil or wrong target left no tween behind.
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenBridgeTest, KillStopsWhereItIsAndFillTweensReplaceEachOther) {
    ASSERT_EQ(Run(R"(
        label = GameObject.GameObject("label"):AddComponent("Text")
        typing = TweenBridge.StringDoText(label, "abcdefghij", 1)
        img = GameObject.GameObject("bar"):AddComponent("Image")
        img.fillAmount = 0
        first = TweenBridge.FillAmountDoTo(img, 1, 1)
        second = TweenBridge.FillAmountDoTo(img, 0.5, 1)
    )"), "");
    EXPECT_EQ(Eval("first:IsActive()"), "false");
    EXPECT_EQ(Eval("second:IsActive()"), "true");
    EXPECT_EQ(Tweens::ActiveCount(), 2);  // the text and one fill
    Step(3);
    // Killed at 0.3 s, when some of the ten letters are out but not all, which the two bounds
    // below check.
    ASSERT_EQ(Run("TweenBridge.TweenKill(typing)"), "");
    const std::string typed = Eval("label.text");
    EXPECT_FALSE(typed.empty());
    EXPECT_LT(typed.size(), 10u);
    // Passes the full second: a typing tween still alive would have written all ten letters by
    // now, while the fill reaches the second call's 0.5.
    Step(8);
    EXPECT_EQ(Eval("label.text"), typed);  // not completed
    EXPECT_EQ(Eval("img.fillAmount"), "0.5");
    // Unlike the move and camera calls, which ignore a bad target, this one raises an error, with
    // the same message for a wrong type and for nil.
    EXPECT_TRUE(FailsWith("TweenBridge.FillAmountDoTo(label, 1, 1)", "FillAmountDoTo: argument 1 is not an Image"));
    EXPECT_TRUE(FailsWith("TweenBridge.FillAmountDoTo(nil, 1, 1)", "FillAmountDoTo: argument 1 is not an Image"));
}

}  // namespace
