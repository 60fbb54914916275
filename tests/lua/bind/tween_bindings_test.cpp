// The tweening package from scripts: tweens, their callbacks into Lua, sequences and the controls.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine_lua_fixture.h"

namespace {

using engine::tween::Tweens;

// Starts tweens from Lua and advances them by hand in steps of 0.1 seconds, so the results do not
// depend on a real clock. A one-second tween is halfway after five steps and done after ten.
// Between steps, Eval reads the tweened values and what the Lua callbacks recorded.
class TweenBindingsTest : public bindtest::EngineLuaTest {
protected:
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) Tweens::Update(0.1f, 0.1f);
    }
};

TEST_F(TweenBindingsTest, TweensCallBackIntoLua) {
    // Ease 1 is linear, so the value at half time is exactly half the way.
    ASSERT_EQ(Run(R"(
        go = GameObject.GameObject("mover")
        log = {}
        t = ShortcutExtensions.DOMove(go.transform, Vector3(10, 0, 0), 1)
        t:SetEase(1):OnComplete(function() log[#log + 1] = "done " .. go.transform.position.x end)
        t:OnUpdate(function() log.updates = (log.updates or 0) + 1 end)
    )"), "");
    Step(5);
    EXPECT_EQ(Eval("go.transform.position.x"), "5");
    EXPECT_EQ(Eval("t:IsPlaying()"), "true");
    Step(5);
    // The callback reads the position itself, so the final value must be written before OnComplete
    // runs.
    EXPECT_EQ(Eval("log[1]"), "done 10");
    EXPECT_EQ(Eval("log.updates"), "10");
    EXPECT_EQ(Eval("t:IsActive()"), "false");
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(TweenBindingsTest, SequenceWithACallbackAndKillByTarget) {
    ASSERT_EQ(Run(R"(
        go = GameObject.GameObject("mover")
        tr = go.transform
        calls = 0
        s = Tween.Sequence()
        s:Append(ShortcutExtensions.DOLocalMoveX(tr, 2, 0.2):SetEase(1))
        s:AppendCallback(function() calls = calls + 1 end)
        s:Append(ShortcutExtensions.DOScale(tr, 3, 0.2))
        other = ShortcutExtensions.DOLocalMoveY(tr, 5, 1):SetId("y")
    )"), "");
    // At 0.3 seconds the move, which ends at 0.2, and the callback are behind, and the scaling is
    // halfway.
    Step(3);
    EXPECT_EQ(Eval("calls"), "1");
    EXPECT_EQ(Eval("tr.localPosition.x"), "2");
    EXPECT_EQ(Eval("Tween.KillTarget(tr, false)"), "1");  // the sequence targets nothing
    EXPECT_EQ(Eval("other:IsActive()"), "false");
    EXPECT_EQ(Eval("s:IsActive()"), "true");
    // Killing with true first completes the sequence: the scale jumps to 3, while the callback
    // that already ran is not repeated.
    ASSERT_EQ(Run("s:Kill(true)"), "");
    EXPECT_EQ(Eval("tr.localScale.x"), "3");
    EXPECT_EQ(Eval("calls"), "1");
    EXPECT_EQ(Eval("Tween.PlayingCount()"), "0");
}

TEST_F(TweenBindingsTest, GetterSetterTweenOfALuaValueKilledByItsTarget) {
    ASSERT_EQ(Run(R"(
        holder = GameObject.GameObject("holder")
        value = 2
        t = Tween.To(function() return value end, function(v) value = v end, 4, 1):SetEase(1):SetTarget(holder)
    )"), "");
    Step(5);
    EXPECT_EQ(Eval("value"), "3");
    // The tween is found through SetTarget, and false leaves the value at 3 instead of jumping to
    // the end value 4.
    EXPECT_EQ(Eval("Tween.KillTarget(holder, false)"), "1");
    Step(5);
    EXPECT_EQ(Eval("value"), "3");
    EXPECT_TRUE(FailsWith("Tween.To(nil, nil, 1, 1)", "Tween.To needs a getter"));
}

TEST_F(TweenBindingsTest, LuaErrorInACallbackIsLoggedAndTheTweenGoesOn) {
    ASSERT_EQ(Run(R"(
        go = GameObject.GameObject("mover")
        t = ShortcutExtensions.DOMoveX(go.transform, 1, 0.3):OnUpdate(function() error("boom") end)
    )"), "");
    // Three steps make up 0.3 seconds; the fourth leaves room for float rounding.
    Step(4);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(Eval("go.transform.position.x"), "1");
}

}  // namespace
