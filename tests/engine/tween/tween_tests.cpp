/*
 * Checks the tween engine by comparing pure curve and text functions with worked values, and by
 * stepping a player harness frame by frame and reading what the tweens wrote. The fixture fixes a
 * frame at 0.1 s, so the numbers expected in its tests come from counting frames. A tween starts
 * when a shortcut or a template component creates it, advances inside the harness frames, and
 * writes to its target or through a setter. The handle it returns serves only for control and
 * queries. Tweens and the time scale are reached through static calls, so a test that changes the
 * time scale has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/scene/resources.h"
#include "engine/tween/shortcuts.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_animation.h"
#include "harness/player_harness.h"
#include "log_capture.h"

using namespace engine;
using namespace engine::tween;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(Ease, CurvesMatchTheirFormulas) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // Overshoot constant used by both Back rows. InBack at 0.5 gives 2.70158 * 0.125 - 1.70158 *
    // 0.25, about -0.088, so the curve is expected to leave the 0 to 1 range.
    const float back = 1.70158f;
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::Unset, 0.3f, 1 - 0.7f * 0.7f},  // the default is OutQuad
        {Ease::InSine, 0.3f, 1 - std::cos(0.3f * kPi / 2)},
        {Ease::OutSine, 0.3f, std::sin(0.3f * kPi / 2)},
        {Ease::InOutSine, 0.3f, -(std::cos(kPi * 0.3f) - 1) / 2},
        {Ease::InQuad, 0.3f, 0.09f},
        {Ease::OutQuad, 0.3f, 0.51f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 4 * 0.25f * 0.25f * 0.25f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InOutQuint, 0.75f, 1 - std::pow(0.5f, 5) / 2},
        {Ease::InExpo, 0.5f, std::pow(2.0f, -5.0f)},
        {Ease::OutExpo, 0.5f, 1 - std::pow(2.0f, -5.0f)},
        {Ease::InCirc, 0.6f, 1 - std::sqrt(1 - 0.36f)},
        {Ease::OutCirc, 0.6f, std::sqrt(1 - 0.16f)},
        {Ease::InBack, 0.5f, (back + 1) * 0.125f - back * 0.25f},
        {Ease::OutBack, 0.5f, 1 + (back + 1) * -0.125f + back * 0.25f},
        {Ease::InElastic, 0.5f, -std::pow(2.0f, -5.0f) * std::sin((5 - 10.75f) * 2 * kPi / 3)},
        {Ease::OutElastic, 0.5f, std::pow(2.0f, -5.0f) * std::sin((5 - 0.75f) * 2 * kPi / 3) + 1},
        {Ease::OutBounce, 0.2f, 7.5625f * 0.04f},
        {Ease::OutBounce, 0.5f, 7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f},
        {Ease::InBounce, 0.8f, 1 - 7.5625f * 0.04f},
        {Ease::InOutBounce, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << EaseName(c.ease) << " at " << c.t;
    // Walks the codes as plain integers, so each value from 0 to kLastEaseCode has to be one
    // Evaluate accepts. The start must be exactly 0, while the end may be off by rounding.
    for (int code = 0; code <= kLastEaseCode; ++code) {
        EXPECT_EQ(Evaluate(static_cast<Ease>(code), 0), 0) << code;
        EXPECT_NEAR(Evaluate(static_cast<Ease>(code), 1), 1, 1e-6f) << code;
    }
}

TEST(Ease, UnknownCodeFallsBackToTheDefaultWithAWarning) {
    testing_support::LogCapture log(true);
    EXPECT_EQ(EaseFromCode(6), Ease::OutQuad);
    // Codes outside the table on either side become Unset, which Evaluate treats as OutQuad, so an
    // unknown code still animates.
    EXPECT_EQ(EaseFromCode(99), Ease::Unset);
    EXPECT_EQ(EaseFromCode(-1), Ease::Unset);
    EXPECT_TRUE(log.Contains("unknown ease code 99"));
}

// Member order matters: the harness is built before the object and destroyed after it, and tr is a
// plain pointer into the object that go keeps alive.
class TweenTest : public ::testing::Test {
protected:
    // Static because it runs in the initialiser of h, before the rest of the fixture exists.
    static testing_support::PlayerHarness::Options TenFps() {
        testing_support::PlayerHarness::Options o;
        o.fps = 10;  // 0.1 s a frame
        return o;
    }
    testing_support::PlayerHarness h{TenFps()};
    std::shared_ptr<GameObject> go = GameObject::Create("Mover");
    Transform* tr = go->transform();
};

TEST_F(TweenTest, MoveFollowsTheCurveAndCompletes) {
    int completes = 0, kills = 0;
    Tween t = DOMove(tr, {10, 0, 0}, 1.0f).SetEase(Ease::Linear);
    t.OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    // Three frames are 0.3 s of a 1 s linear move to 10, hence x = 3.
    h.Frames(3);
    EXPECT_NEAR(tr->position().x, 3, 1e-4);
    EXPECT_TRUE(t.IsPlaying());
    // Thirteen frames in total run past the end at frame ten, so the counts of 1 also show that
    // the surplus frames do not fire the callbacks again.
    h.Frames(10);
    EXPECT_FLOAT_EQ(tr->position().x, 10);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, YoyoLoopGoesThereAndBack) {
    std::vector<int> steps;
    // The duration is for one loop, so the trip there and back takes 1 s, or ten frames. Two
    // frames into the return, 0.4 of the way is undone: 4 - 1.6 = 2.4.
    Tween t = DOLocalMoveX(tr, 4, 0.5f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
    t.OnStepComplete([&] { steps.push_back(t.CompletedLoops()); });
    h.Frames(5);
    EXPECT_NEAR(tr->localPosition().x, 4, 1e-4);
    h.Frames(2);
    EXPECT_NEAR(tr->localPosition().x, 2.4f, 1e-4);  // 0.2 s back
    h.Frames(4);
    EXPECT_NEAR(tr->localPosition().x, 0, 1e-4);
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, IncrementalAndRelativeLoops) {
    // Each incremental loop starts where the last one ended, so x passes 2 and 4 and stops at 6.
    // The three loops need six frames; the seventh is spare.
    DOLocalMoveX(tr, 2, 0.2f).SetEase(Ease::Linear).SetRelative().SetLoops(3, LoopType::Incremental);
    h.Frames(7);
    EXPECT_NEAR(tr->localPosition().x, 6, 1e-4);
}

TEST_F(TweenTest, DelaySnappingAndIndependentUpdate) {
    Time::SetTimeScale(0);
    // SetUpdate(true) makes the tween run on unscaled time, so it advances although the time scale
    // is 0.
    DOMoveY(tr, 10, 1.0f).SetEase(Ease::Linear).SetSnapping().SetDelay(0.2f).SetUpdate(true);
    h.Frames(2);
    EXPECT_EQ(tr->position().y, 0);  // still in the delay
    h.Frames(4);                      // 0.4 s in: 4 -> snapped
    EXPECT_EQ(tr->position().y, 4);
    // The time scale is global and must be restored. The checks above use EXPECT, which carries on
    // after a failure, so this line is still reached.
    Time::SetTimeScale(1);
}

TEST_F(TweenTest, ScaledTimeStopsWithTimeScaleZero) {
    Time::SetTimeScale(0);
    // Counterpart of the independent update: without SetUpdate the tween follows scaled time and
    // must not move at all.
    DOMoveY(tr, 10, 1.0f);
    h.Frames(5);
    EXPECT_EQ(tr->position().y, 0);
    Time::SetTimeScale(1);
}

TEST_F(TweenTest, SpeedBasedUsesUnitsPerSecond) {
    Tween t = DOMoveX(tr, 6, 2.0f).SetSpeedBased().SetEase(Ease::Linear);  // 6 units at 2/s: 3 s
    // One second at 2 units a second gives x = 2. Were 2.0f taken as a duration, x would be 3
    // here.
    h.Frames(10);
    EXPECT_NEAR(tr->position().x, 2, 1e-4);
    EXPECT_NEAR(t.Duration(), 3, 1e-4);
}

TEST_F(TweenTest, SequenceRunsInOrderWithCallbacks) {
    std::vector<std::string> events;
    Sequence s = Sequence::Create();
    // Timeline: x runs from 0 to 0.2 s, the callback sits at 0.2, y and scale share 0.2 to 0.4,
    // and the interval pads to 0.5. Join adds no length because it starts together with the tween
    // appended before it.
    s.Append(DOLocalMoveX(tr, 1, 0.2f).SetEase(Ease::Linear))
        .AppendCallback([&] { events.push_back("mid x=" + std::to_string(tr->localPosition().x)); })
        .Append(DOLocalMoveY(tr, 1, 0.2f).SetEase(Ease::Linear))
        .Join(DOScale(tr, 2, 0.2f).SetEase(Ease::Linear))
        .AppendInterval(0.1f);
    s.OnComplete([&] { events.push_back("done"); });
    EXPECT_NEAR(s.Duration(), 0.5f, 1e-5);
    // At 0.3 s the first tween is finished and the joined pair is half done, so y is 0.5 and the
    // scale, going from 1 to 2, is 1.5.
    h.Frames(3);  // 0.3 s
    EXPECT_NEAR(tr->localPosition().x, 1, 1e-4);
    EXPECT_NEAR(tr->localPosition().y, 0.5f, 1e-4);
    EXPECT_NEAR(tr->localScale().x, 1.5f, 1e-4);
    // ASSERT rather than EXPECT, since the next check indexes the vector.
    ASSERT_EQ(events.size(), 1u);
    // std::to_string prints six decimals; comparing nine characters keeps only the first. The text
    // also shows that the first tween had reached its end value before the callback ran.
    EXPECT_EQ(events[0].substr(0, 9), "mid x=1.0");
    h.Frames(3);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back(), "done");
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, SequenceRestartLoopRewindsItsTweens) {
    int calls = 0;
    Sequence s = Sequence::Create();
    // Both tweens drive the same x, so a restart has to undo them back to 0. If x stayed at 3, the
    // first tween would not read 0.5 halfway through its second run.
    s.Append(DOLocalMoveX(tr, 1, 0.2f).SetEase(Ease::Linear))
        .Append(DOLocalMoveX(tr, 3, 0.2f).SetEase(Ease::Linear))
        .InsertCallback(0, [&] { ++calls; })
        .SetLoops(2);
    h.Frames(5);  // 0.1 s into the second loop
    EXPECT_NEAR(tr->localPosition().x, 0.5f, 1e-4);
    // The callback at time 0 fires at the start of each loop, including the first.
    EXPECT_EQ(calls, 2);
    h.Frames(5);
    EXPECT_NEAR(tr->localPosition().x, 3, 1e-4);
}

// A yoyo loop plays the sequence backwards in its second half and passes its callbacks again.
TEST_F(TweenTest, SequenceCallbacksFireOnTheBackwardHalfOfAYoyoLoop) {
    std::vector<std::string> events;
    Sequence s = Sequence::Create();
    // InsertCallback places by time, not by call order, so "start" comes first although it is
    // added last. The callback rounds x * 10 to an integer so that the strings compare exactly.
    s.Append(DOLocalMoveX(tr, 1, 0.2f).SetEase(Ease::Linear))
        .AppendCallback([&] { events.push_back("mid x=" + std::to_string(int(std::lround(tr->localPosition().x * 10)))); })
        .Append(DOLocalMoveX(tr, 3, 0.2f).SetEase(Ease::Linear))
        .InsertCallback(0, [&] { events.push_back("start"); })
        .SetLoops(2, LoopType::Yoyo);
    s.OnStepComplete([&] { events.push_back("step"); });
    h.Frames(4);  // the end of the forward half
    EXPECT_EQ(events, (std::vector<std::string>{"start", "mid x=10", "step"}));
    h.Frames(1);  // 0.1 s back: x from 3 towards 1
    EXPECT_NEAR(tr->localPosition().x, 2, 1e-4);
    h.Frames(3);  // back at the start
    EXPECT_NEAR(tr->localPosition().x, 0, 1e-4);
    // Backwards, the events come in reverse timeline order. The second "mid" again sees x = 1
    // because the second tween is already undone, and the step callback comes after the callback
    // at time 0.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "mid x=10", "step", "mid x=10", "start", "step"}));
}

TEST(TextTween, RichTextTagsStayWhole) {
    // Five visible characters, so each 0.2 types one more. At 0.4 the opening tag is already out
    // with nothing inside, and it is closed at once to keep the markup balanced.
    const std::string end = "ab<color=#f00>cd</color>e";
    EXPECT_EQ(TextAt("", end, 0, true), "");
    EXPECT_EQ(TextAt("", end, 0.2f, true), "a");
    EXPECT_EQ(TextAt("", end, 0.4f, true), "ab<color=#f00></color>");
    EXPECT_EQ(TextAt("", end, 0.6f, true), "ab<color=#f00>c</color>");
    EXPECT_EQ(TextAt("", end, 0.8f, true), "ab<color=#f00>cd</color>");
    EXPECT_EQ(TextAt("", end, 1, true), end);
    // Counting the tags there are 25 characters, and 0.16 * 25 = 4.
    EXPECT_EQ(TextAt("", end, 0.16f, false), "ab<c");  // plain text: tags are characters
    // Characters, not bytes; the start text shows after the typed part.
    EXPECT_EQ(TextAt("", "你好吗", 0.34f, true), "你");
    // One of two characters is typed and covers the first of the start text, leaving "yz" visible.
    EXPECT_EQ(TextAt("xyz", "AB", 0.5f, true), "Ayz");
}

TEST_F(TweenTest, TextTweenTypesProgressively) {
    std::string text;
    std::vector<std::string> seen;
    ToText([&] { return text; }, [&](const std::string& s) { text = s; seen.push_back(s); }, "<color=#f00>hi</color>!", 0.3f);
    h.Frames(4);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "<color=#f00>h</color>");
    EXPECT_EQ(text, "<color=#f00>hi</color>!");
    // Both searches must agree: wherever an opening tag begins, its closing bracket is there too.
    // Texts without a tag pass, as both searches then find nothing.
    for (auto& s : seen) EXPECT_EQ(s.find("<color=#f00"), s.find("<color=#f00>")) << s;
}

TEST_F(TweenTest, KillByTargetIdAndAll) {
    auto other = GameObject::Create("Other");
    float value = 0;
    Tween a = DOMoveX(tr, 5, 1);
    Tween b = DOScale(tr, 3, 1);
    Tween c = DOMoveX(other->transform(), 5, 1).SetId("keep");
    // A tween made from a getter and setter is given a target explicitly here, so that Kill can
    // find it by address. The transform shortcuts are found by their transform.
    To([&] { return value; }, [&](const float& v) { value = v; }, 1.0f, 1.0f).SetTarget(&value);
    EXPECT_TRUE(Tweens::IsTweening(tr));
    EXPECT_EQ(Tweens::Kill(tr), 2);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    EXPECT_TRUE(c.IsActive());
    EXPECT_EQ(Tweens::Kill(&value, true), 1);  // completed first
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Tweens::PauseById("keep"), 1);
    EXPECT_FALSE(c.IsPlaying());
    // The paused tween is the only one left, and being paused it still counts as active.
    EXPECT_EQ(Tweens::KillAll(), 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, StaleHandleNeverTouchesALaterTween) {
    Tween first = DOMoveX(tr, 1, 0.1f);
    h.Frames(3);  // completed and freed
    EXPECT_FALSE(first.IsActive());
    Tween second = DOMoveX(tr, 9, 1);
    // This relies on the freed slot being the next one handed out. Only then does the test prove
    // that the generation, not the slot, tells the two handles apart.
    EXPECT_EQ(second.slot(), first.slot());  // the slot is reused under another generation
    EXPECT_NE(second.generation(), first.generation());
    // Calls through the old handle must be ignored; matching by slot alone would kill or pause the
    // second tween.
    first.Kill();
    first.Pause();
    EXPECT_TRUE(second.IsPlaying());
}

TEST_F(TweenTest, DestroyedTargetStopsQuietly) {
    testing_support::LogCapture log(true);
    int completes = 0;
    Tween t = DOMoveX(tr, 5, 1).OnComplete([&] { ++completes; });
    h.Frames(2);
    Object::Destroy(go.get());
    // Twenty frames are more than the 1 s move needs, so a tween that missed the destruction would
    // complete and raise the count.
    h.Frames(20);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(log.errors.empty()) << log.All();
    // Controls on a tween whose target went away do nothing (and never write to it).
    auto other = GameObject::Create("Other");
    Tween u = DOMoveX(other->transform(), 5, 1).OnComplete([&] { ++completes; });
    Object::DestroyImmediate(other.get());
    // The test gives up its reference and runs no frame before the calls below, so Complete and
    // Goto have to notice the lost target themselves.
    other.reset();
    u.Complete();
    u.Goto(0.5f);
    EXPECT_FALSE(u.IsActive());
    EXPECT_EQ(completes, 0);
}

TEST_F(TweenTest, ControlPauseGotoRewindRestartComplete) {
    // Without auto kill the tween outlives its completion, so the handle stays usable until Kill.
    Tween t = DOLocalMoveX(tr, 10, 1).SetEase(Ease::Linear).SetAutoKill(false);
    h.Frames(2);
    t.Pause();
    h.Frames(2);
    EXPECT_NEAR(tr->localPosition().x, 2, 1e-4);
    // Goto writes the value at once, without a frame, and leaves the tween paused. Play then
    // continues from there: 5 becomes 6 after one frame.
    t.Goto(0.5f);
    EXPECT_NEAR(tr->localPosition().x, 5, 1e-4);
    EXPECT_FALSE(t.IsPlaying());
    t.Play();
    h.Frames(1);
    EXPECT_NEAR(tr->localPosition().x, 6, 1e-4);
    t.Rewind();
    EXPECT_NEAR(tr->localPosition().x, 0, 1e-4);
    t.Restart();
    h.Frames(1);
    EXPECT_NEAR(tr->localPosition().x, 1, 1e-4);
    t.Complete();
    EXPECT_NEAR(tr->localPosition().x, 10, 1e-4);
    EXPECT_TRUE(t.IsActive());  // no auto kill
    EXPECT_TRUE(t.IsComplete());
    t.Kill();
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, RotateTakesTheShortWay) {
    tr->SetLocalEulerAngles({0, 350, 0});
    // From 350 to 10 the short way is 20 degrees through 360, so halfway reads 0; the long way
    // would read 180.
    DOLocalRotate(tr, {0, 10, 0}, 0.2f).SetEase(Ease::Linear);
    h.Frames(1);
    EXPECT_NEAR(tr->localEulerAngles().y, 0, 1e-3);
    h.Frames(2);
    EXPECT_NEAR(tr->localEulerAngles().y, 10, 1e-3);
}

TEST_F(TweenTest, TweenAnimationFromATemplate) {
    // The first component moves y to 2 and back in two 0.2 s loops. The second has an unknown
    // type, which must be logged without stopping the first.
    h.Write("resources/Prefabs/Bouncer.json", R"({"name": "Bouncer", "components": [
        {"type": "TweenAnimation", "fields": {"animationType": "LocalMove", "endValueV3": [0, 2, 0],
         "duration": 0.2, "easeType": 1, "loops": 2, "loopType": 1, "id": "bounce"}},
        {"type": "TweenAnimation", "fields": {"animationType": "Wobble"}}]})");
    testing_support::LogCapture log(true);
    auto tpl = Resources::LoadTemplate("Prefabs/Bouncer");
    ASSERT_TRUE(tpl);
    auto obj = Object::Instantiate(tpl.get());
    h.Frames(1);  // Start builds the tween, then it runs 0.1 s
    EXPECT_TRUE(log.Contains("unknown animation type \"Wobble\""));
    EXPECT_NEAR(obj->transform()->localPosition().y, 1, 1e-4);
    h.Frames(1);
    EXPECT_NEAR(obj->transform()->localPosition().y, 2, 1e-4);
    // Paused exactly at the turn, y stays at 2 for the next frame; DOPlay then needs two frames
    // for the way back to 0.
    obj->GetComponent<TweenAnimation>()->DOPauseById("bounce");
    h.Frames(1);
    EXPECT_NEAR(obj->transform()->localPosition().y, 2, 1e-4);
    obj->GetComponent<TweenAnimation>()->DOPlay();
    h.Frames(2);
    EXPECT_NEAR(obj->transform()->localPosition().y, 0, 1e-4);
}

// Records each message as "method:argument" and accepts them all, so a test can compare the exact
// list.
struct DoneListener : Behaviour {
    std::vector<std::string> heard;
    bool ReceiveMessage(std::string_view method, const std::string& arg) override {
        heard.push_back(std::string(method) + ":" + arg);
        return true;
    }
};

TEST_F(TweenTest, TweenAnimationTargetsAnotherObjectAndSendsItsMessages) {
    // The template names this component by string, so the type is registered before the template
    // is loaded and instantiated.
    TypeRegistry::Register<DoneListener>("DoneListener");
    h.Write("resources/Prefabs/Panel.json", R"({"name": "Panel", "components": [
        {"type": "DoneListener"},
        {"type": "TweenAnimation", "fields": {"animationType": "Scale", "target": {"$ref": "Panel/Icon", "component": "Transform"},
         "endValueV3": [2, 2, 2], "duration": 0.1, "id": "pop", "onCompleteMessage": "OnPopped"}}],
        "children": [{"name": "Icon"}]})");
    auto obj = Object::Instantiate(Resources::LoadTemplate("Prefabs/Panel").get());
    h.Frames(3);
    Transform* icon = obj->transform()->Find("Icon");
    ASSERT_TRUE(icon);
    EXPECT_NEAR(icon->localScale().x, 2, 1e-4);
    EXPECT_NEAR(obj->transform()->localScale().x, 1, 1e-4);
    // The message reaches a component on the object holding the animation, not on the scaled Icon,
    // and carries the tween's id as its argument.
    EXPECT_EQ(obj->GetComponent<DoneListener>()->heard, std::vector<std::string>{"OnPopped:pop"});
}

}  // namespace
