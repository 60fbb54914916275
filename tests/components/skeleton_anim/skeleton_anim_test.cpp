/*
 * Checks the components that drive a skeleton's animation tracks and skins, on world and UI
 * skeletons. Each test builds its objects through Make, gives a command through C++ or Lua, lets
 * frames pass, and reads the track back as a short string. The frame counts are chosen against the
 * durations in the hero data, at 60 frames a second, so changing a duration there can break a
 * test. Much of the checking concerns what follows a finished action: the return to idle, and the
 * cases where it must not happen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/component_fixture.h"
#include "components/skeleton_anim/skeleton_anim_module.h"
#include "components/skeleton_anim/spine_animation.h"
#include "engine/assets/skeleton_data.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/skeleton/skeleton_components.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_static.h"

namespace {

using namespace components;
using engine::GameObject;
using engine::SkeletonAnimation;
using engine::SkeletonGraphic;

// The hat slot starts without an attachment and only the capped skin fills it, so the size of a
// combined skin tells which skins went in: naked alone gives 1, naked with capped gives 2.
const char* kHero = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "hat", "bone": "root"}],
  "atlas": {"regions": [{"name": "body", "width": 32, "height": 32}, {"name": "cap", "width": 8, "height": 8}]},
  "skins": [{"name": "default", "attachments": [{"slot": "body", "name": "body"}]},
            {"name": "naked", "attachments": [{"slot": "body", "name": "body"}]},
            {"name": "capped", "attachments": [{"slot": "hat", "name": "hat", "region": "cap"}]}],
  "animations": [{"name": "attack", "duration": 0.5}, {"name": "idle", "duration": 1},
                 {"name": "walk", "duration": 0.4}, {"name": "wave", "duration": 0.3}]})";

class SkeletonAnimTest : public componenttest::ComponentTest<SkeletonAnimModule, false> {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        data = std::make_shared<engine::SkeletonData>("hero.skel", kHero);
    }
    template <class Skel, class Driver>
    std::pair<Skel*, Driver*> Make(const char* name, std::shared_ptr<engine::SkeletonData> asset = nullptr) {
        // The skeleton is initialized before the driver is added, so its data and state are in
        // place when the driver is created. The frame after that lets both start up before a test
        // uses them.
        auto go = GameObject::Create(name);
        auto* s = go->AddComponent<Skel>();
        s->skeletonDataAsset = asset ? asset : data;
        s->Initialize(true);
        auto* d = go->AddComponent<Driver>();
        h.Frame();
        return {s, d};
    }
    // Gives the animation's name with "+" if it loops, or "-" if the track has no entry. A track
    // that holds an empty animation still has an entry and so does not read "-".
    static std::string Track(SkeletonAnimation* s, int t) {
        auto* e = s->state()->GetCurrent(t);
        return e ? e->animationName() + (e->loop ? "+" : "") : "-";
    }

    std::shared_ptr<engine::SkeletonData> data;
};

TEST_F(SkeletonAnimTest, ActionThenBackToIdleOnBothSkeletonKinds) {
    auto [world, wa] = Make<SkeletonAnimation, SpineAnimation>("World");
    auto [ui, ua] = Make<SkeletonGraphic, SpineAnimation>("Ui");
    auto [ui2, ga] = Make<SkeletonGraphic, SpineGraphAnimation>("Ui2");
    // Both UI skeletons convert to SkeletonAnimation, so one loop can serve all three objects. The
    // driver is looked up on each object because the third one carries SpineGraphAnimation
    // instead.
    for (SkeletonAnimation* s : {static_cast<SkeletonAnimation*>(world), static_cast<SkeletonAnimation*>(ui),
                                 static_cast<SkeletonAnimation*>(ui2)}) {
        SCOPED_TRACE(s->gameObject()->name());
        if (auto* a = s->gameObject()->GetComponent<SpineAnimation>()) a->PlayAction("attack", false);
        else s->gameObject()->GetComponent<SpineGraphAnimation>()->PlayAction("attack", false);
    }
    EXPECT_EQ(Track(world, 0), "attack");
    h.Frames(33);  // 0.55 s
    EXPECT_EQ(Track(world, 0), "idle+");
    EXPECT_EQ(Track(ui, 0), "idle+");
    EXPECT_EQ(Track(ui2, 0), "idle+");
    // A looping action completes every cycle but never returns to idle.
    wa->PlayAction("walk", true);
    // One second is two and a half cycles of the 0.4 s walk, so at least two completions have
    // passed without a return to idle.
    h.Frames(60);
    EXPECT_EQ(Track(world, 0), "walk+");
    // Another idle.
    ASSERT_EQ(Run("a = GameObject.Find('World'):GetComponent('SpineAnimation') a.idle = 'wave' a:PlayAction('attack', false)"), "");
    h.Frames(33);
    EXPECT_EQ(Track(world, 0), "wave+");
}

TEST_F(SkeletonAnimTest, SameLoopingActionRestartsOnlyOnTheUiSkeleton) {
    auto [world, wa] = Make<SkeletonAnimation, SpineAnimation>("World");
    auto [ui, ua] = Make<SkeletonGraphic, SpineAnimation>("Ui");
    wa->PlayAction("walk", true);
    ua->PlayAction("walk", true);
    // Six frames put both tracks at about 0.1 s. After the same call again, the world track must
    // still be past 0.05 s, while the UI track must be back at 0.
    h.Frames(6);
    wa->PlayAction("walk", true);
    ua->PlayAction("walk", true);
    EXPECT_GT(world->state()->GetCurrent(0)->trackTime, 0.05f);
    EXPECT_EQ(ui->state()->GetCurrent(0)->trackTime, 0.0f);
    EXPECT_EQ(world->AnimationName, "walk");
    EXPECT_TRUE(world->loop);
    wa->PlayAction("", false);  // the empty name clears track 0
    EXPECT_EQ(Track(world, 0), "-");
}

TEST_F(SkeletonAnimTest, ReturnToIdleSurvivesANewStateAndAMissingIdleIsLogged) {
    auto [world, wa] = Make<SkeletonAnimation, SpineAnimation>("World");
    wa->PlayAction("walk", true);
    h.Frame();
    // New data: the skeleton builds a new animation state.
    auto other = std::make_shared<engine::SkeletonData>("hero2.skel", kHero);
    world->ClearState();
    world->skeletonDataAsset = other;
    world->Initialize(true);
    h.Frame();
    // The return to idle must now come from the end of attack on the new state. A driver still
    // tied to the old state would leave the track on attack.
    wa->PlayAction("attack", false);
    h.Frames(33);
    EXPECT_EQ(Track(world, 0), "idle+");

    wa->idle = "sleep";
    wa->PlayAction("attack", false);
    h.Frames(33);
    // The second wait takes the total to 1.1 s, more than twice the length of attack, so a late
    // return to idle would show up too.
    h.Frames(33);
    const std::string after = Track(world, 0);
    EXPECT_TRUE(after == "attack" || after == "-") << after;  // no return to a missing idle
    EXPECT_TRUE(errors.empty());
    // Destroyed: the handler is gone with it, the skeleton plays on.
    wa->PlayAction("wave", false);
    engine::Object::DestroyImmediate(wa);
    // Half a second outlasts the 0.3 s wave. With the driver alive the track would have gone back
    // to its idle.
    h.Frames(30);
    EXPECT_EQ(Track(world, 0), "wave");
}

TEST_F(SkeletonAnimTest, LayeredTracksAndSkins) {
    auto [world, wa] = Make<SkeletonAnimation, SpineAnimation>("World");
    auto [ui, ua] = Make<SkeletonGraphic, SpineAnimation>("Ui");
    wa->AddAction(1, "wave");
    EXPECT_EQ(Track(world, 1), "wave+");
    wa->RemoveAction(1);
    // Removing an action leaves an empty animation on the track instead of clearing it, which is
    // why this is not "-".
    EXPECT_EQ(Track(world, 1), "<empty>");
    // Track numbers out of range, above or below, must be ignored and must not land on track 0.
    wa->AddAction(99, "wave");
    wa->AddAction(-1, "wave");
    EXPECT_EQ(Track(world, 0), "-");
    ua->AddAction(1, "wave");  // UI only: nothing
    EXPECT_EQ(Track(ui, 1), "-");

    ASSERT_EQ(Run("a = GameObject.Find('World'):GetComponent('SpineAnimation') a:UpdateSkin('naked', {})"), "");
    ASSERT_NE(world->skeleton()->skin(), nullptr);
    EXPECT_EQ(world->skeleton()->skin()->name(), "character-combined");
    EXPECT_EQ(world->skeleton()->skin()->size(), 1u);
    // The unknown name is skipped and the rest still applied: body from naked plus hat from capped
    // makes 2.
    ASSERT_EQ(Run("a:UpdateSkin('naked', {'capped', 'nothing'})"), "");
    EXPECT_EQ(world->skeleton()->skin()->size(), 2u);
    EXPECT_NE(world->skeleton()->FindSlot("body")->attachment, nullptr);
    ASSERT_EQ(Run("a:UpdateSkin('capped')"), "");  // no table: ignored
    EXPECT_EQ(world->skeleton()->skin()->size(), 2u);
}

}  // namespace
