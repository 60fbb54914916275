/*
 * Checks the skeleton runtime, first on its own and then through its components. JSON is parsed
 * into data that skeletons and animation states are built on; a state advances its tracks in
 * Update, Apply writes the result into the bones' local values, and UpdateWorldTransform turns
 * those into world positions, so the calls come in that order. Listeners are notified during
 * Update and also when a track is cleared. The component test leaves these steps to the frame loop
 * and follows how many skeletons use one asset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_components.h"
#include "harness/player_harness.h"
#include "log_capture.h"

namespace {

using namespace engine::skel;

// root -> arm (10 right of root) -> hand (5 along the arm); "wave" turns the arm 90 degrees in 1 s.
const char* kHero = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10},
            {"name": "hand", "parent": "arm", "x": 5}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"},
            {"name": "hat", "bone": "hand"}],
  "atlas": {"regions": [{"name": "body", "width": 32, "height": 32}, {"name": "cap", "width": 8, "height": 8},
                        {"name": "armour", "width": 32, "height": 32}]},
  "skins": [{"name": "default", "attachments": [{"slot": "body", "name": "body"}]},
            {"name": "capped", "attachments": [{"slot": "hat", "name": "hat", "region": "cap"}]},
            {"name": "armoured", "attachments": [{"slot": "body", "name": "body", "region": "armour"}]}],
  "events": [{"name": "step", "int": 1}],
  "animations": [
    {"name": "wave", "bones": [{"bone": "arm", "rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}],
     "events": [{"time": 0.5, "name": "step", "int": 7}]},
    {"name": "lift", "bones": [{"bone": "arm", "translate": [{"time": 0, "x": 0, "y": 10}, {"time": 1, "x": 0, "y": 10}]}]},
    {"name": "hatOn", "duration": 1, "slots": [{"slot": "hat", "attachment": [{"time": 0, "name": "hat"}]}]}
  ]})";

// EXPECT_TRUE is used because gtest's fatal ASSERT_ macros need a void function; a failed parse is
// recorded with its reason and null is returned.
std::shared_ptr<SkeletonData> Hero() {
    std::string error;
    auto d = SkeletonData::Parse(kHero, &error);
    EXPECT_TRUE(d) << error;
    return d;
}

TEST(Skeleton, BoneWorldPositionFollowsAKnownRotation) {
    auto data = Hero();
    Skeleton sk(data);
    EXPECT_EQ(data->users(), 1);
    // 10 + 5 = 15 straight after construction: the constructor must leave world positions ready
    // without a call to UpdateWorldTransform.
    EXPECT_NEAR(sk.FindBone("hand")->worldX, 15, 1e-4);
    AnimationState state(data);
    state.SetAnimation(0, "wave", false);
    state.Update(0.5f);  // 45 degrees
    state.Apply(sk);
    sk.UpdateWorldTransform();
    const Bone& hand = *sk.FindBone("hand");
    EXPECT_NEAR(hand.worldX, 10 + 5 * std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(hand.worldY, 5 * std::sqrt(0.5f), 1e-4);
    state.Update(0.5f);  // 90 degrees
    state.Apply(sk);
    sk.UpdateWorldTransform();
    // hand is a reference into the skeleton, so it shows the new pose. The arm now points straight
    // up and the hand's 5 units go into y, giving (10, 5).
    EXPECT_NEAR(hand.worldX, 10, 1e-4);
    EXPECT_NEAR(hand.worldY, 5, 1e-4);
    // Flipping needs only a new UpdateWorldTransform, not another Apply: the local pose stays and
    // world x goes from 10 to -10.
    sk.flipX = true;
    sk.UpdateWorldTransform();
    EXPECT_NEAR(hand.worldX, -10, 1e-4);
}

TEST(Skeleton, CompleteOncePerLoopAndEventsOncePerPass) {
    auto data = Hero();
    AnimationState state(data);
    std::vector<std::string> seen;
    state.AddListener([&](TrackEntry& e, TrackEntry::EventType t, const Event* ev) {
        // Indexed by the numeric value of EventType, so the names must stay in the enum's order.
        const char* names[] = {"start", "interrupt", "end", "complete", "event"};
        seen.push_back(std::string(names[int(t)]) + " " + e.animationName() + (ev ? " " + ev->data.name + "=" + std::to_string(ev->data.intValue) : ""));
    });
    state.SetAnimation(0, "wave", true);
    for (int i = 0; i < 190; ++i) state.Update(1.0f / 60);  // 3.17 s
    int completes = 0, events = 0;
    for (auto& s : seen) {
        completes += s == "complete wave";
        events += s == "event wave step=7";
    }
    // wave lasts 1 s, the time of its last key. In 3.17 s its loops end at 1, 2 and 3 s, and its
    // event fires at 0.5, 1.5 and 2.5 s, the next being due at 3.5. The 7 comes from the
    // animation's key, which overrides the event's default of 1.
    EXPECT_EQ(completes, 3);
    EXPECT_EQ(events, 3);
    // A frame jumping over two whole loops reports both.
    seen.clear();
    // Runs from 3.17 s to 5.17 s: event at 3.5, loop end at 4, event at 4.5, loop end at 5,
    // reported in that order.
    state.Update(2.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"event wave step=7", "complete wave", "event wave step=7", "complete wave"}));
    seen.clear();
    // Clearing a track reports end alone, with no interrupt before it.
    state.ClearTrack(0);
    EXPECT_EQ(seen, std::vector<std::string>{"end wave"});
    EXPECT_FALSE(state.HasTracks());
}

TEST(Skeleton, TracksMixOverTheirMixDuration) {
    auto data = Hero();
    Skeleton sk(data);
    AnimationState state(data);
    state.SetMix("wave", "lift", 0.5f);
    state.SetAnimation(0, "wave", true);
    state.Update(1.0f);  // wave at its end: 90 degrees
    auto* lift = state.AddAnimation(0, "lift", true, 0);
    ASSERT_NE(lift, nullptr);
    EXPECT_FLOAT_EQ(lift->delay, 0.5f);  // wave's length minus the mix
    // Replaces wave at once instead of waiting for the entry queued above.
    state.SetAnimation(0, "lift", true);
    state.Update(0.25f);  // halfway through the mix
    // Resetting first keeps earlier poses out of the result. The mix weight is 0.25 / 0.5 = 0.5,
    // so the arm gets half of wave's 22.5 degrees, 11.25, and half of lift's 10 units in y.
    sk.SetBonesToSetupPose();
    state.Apply(sk);
    const Bone& arm = *sk.FindBone("arm");
    const float waveRotation = 90.0f * 0.25f;  // wave looped to 0.25 s
    EXPECT_NEAR(arm.rotation, waveRotation * 0.5f, 1e-3);
    EXPECT_NEAR(arm.y, 5, 1e-4);
    state.Update(0.25f);
    sk.SetBonesToSetupPose();
    state.Apply(sk);
    EXPECT_NEAR(arm.y, 10, 1e-4);
    // The full 0.5 s of the mix has passed, so the outgoing entry must be gone and lift applies at
    // full weight.
    EXPECT_EQ(state.GetCurrent(0)->mixingFrom, nullptr);
    EXPECT_EQ(state.GetCurrent(0)->animationName(), "lift");
    EXPECT_TRUE(state.GetCurrent(0)->loop);
    // A second track on top: its keys win where both animate.
    state.SetAnimation(1, "wave", false);
    state.Update(1.0f);
    sk.SetBonesToSetupPose();
    state.Apply(sk);
    // wave keys only the arm's rotation and lift only its translation, so track 1 gives the 90
    // degrees while y stays at 10 from track 0.
    EXPECT_NEAR(arm.rotation, 90, 1e-3);
    EXPECT_NEAR(arm.y, 10, 1e-4);
    EXPECT_EQ(state.SetAnimation(0, "nope", true), nullptr);
}

TEST(Skeleton, CombinedSkinsGiveEveryAttachment) {
    auto data = Hero();
    Skeleton sk(data);
    // The default skin names no region for this attachment, so the attachment's own name is used
    // to find it in the atlas.
    EXPECT_EQ(sk.FindSlot("body")->attachment->region->name, "body");
    auto combined = std::make_shared<Skin>("combined");
    combined->AddSkin(*data->FindSkin("armoured"));
    combined->AddSkin(*data->FindSkin("capped"));
    sk.SetSkin(combined);
    // Setting the skin swaps the body attachment already showing for the new skin's one of the
    // same name.
    EXPECT_EQ(sk.FindSlot("body")->attachment->region->name, "armour");
    EXPECT_EQ(sk.FindSlot("hat")->attachment, nullptr);  // no attachment at setup
    ASSERT_TRUE(sk.SetAttachment("hat", "hat"));
    EXPECT_EQ(sk.FindSlot("hat")->attachment->region->name, "cap");
    // An unknown skin name is refused and the current skin stays in place.
    EXPECT_FALSE(sk.SetSkin("missing"));
    EXPECT_EQ(sk.skin(), combined.get());
}

TEST(Skeleton, BadDataIsRefusedWithTheReason) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Parents must be listed before their children, which also rules out the cycle in the first
    // case. The others cover a missing region, key times going back from 1 to 0.5, a string where
    // a number belongs, and cut-off JSON.
    for (const Case& c : {
             Case{R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})",
                  "bone \"a\": parent \"b\" not found before it"},
             Case{R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
                      "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "x"}]}]})",
                  "attachment \"x\": atlas region \"x\" not found"},
             Case{R"({"bones": [{"name": "a"}], "animations": [{"name": "m", "bones": [{"bone": "a",
                      "rotate": [{"time": 1, "value": 0}, {"time": 0.5, "value": 1}]}]}]})",
                  "animation \"m\": keys out of order"},
             Case{R"({"bones": [{"name": "a", "x": "NaN"}]})", "\"x\" is not a number"},
             Case{R"({"bones": [{"name": "a"})", "parse error"},
         }) {
        std::string error;
        EXPECT_FALSE(SkeletonData::Parse(c.json, &error)) << c.error;
        // Matches part of the message, so text around the reason may change.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace

namespace {

TEST(SkeletonComponents, AnimateInTheFrameLoopAndCountTheirUsers) {
    testing_support::PlayerHarness h;
    engine::RegisterSkeletonComponents();
    auto asset = std::make_shared<engine::SkeletonData>("hero.skel", kHero);
    auto make = [&](const char* name) {
        auto go = engine::GameObject::Create(name);
        // Kept inactive until the fields are set, because activation runs Awake, which reads them.
        go->SetActive(false);
        auto* s = go->AddComponent<engine::SkeletonAnimation>();
        s->skeletonDataAsset = asset;
        s->AnimationName = "wave";
        s->loop = true;
        s->timeScale = 2;
        go->SetActive(true);  // Awake builds the skeleton
        return s;
    };
    engine::SkeletonAnimation* a = make("a");
    engine::SkeletonAnimation* b = make("b");
    ASSERT_TRUE(a->valid());
    EXPECT_EQ(engine::SkeletonUsers(asset), 2);
    EXPECT_EQ(a->skeleton()->data(), b->skeleton()->data());  // parsed once
    int completes = 0;
    a->state()->AddListener([&](TrackEntry&, TrackEntry::EventType t, const Event*) {
        completes += t == TrackEntry::EventType::Complete;
    });
    h.Frames(15);  // 0.25 s at time scale 2: 45 degrees
    EXPECT_NEAR(a->skeleton()->FindBone("arm")->rotation, 45, 1e-2);
    EXPECT_EQ(a->state()->GetCurrent(0)->animationName(), "wave");
    // 76 frames in all are 1.27 s, or 2.53 s of animation at time scale 2, so loops end at 1 and 2
    // s and the third is unfinished.
    h.Frames(61);  // past 1.25 s at time scale 2: two passes
    EXPECT_EQ(completes, 2);
    engine::Object::DestroyImmediate(b->gameObject());
    EXPECT_EQ(engine::SkeletonUsers(asset), 1);
    // Gives up the skeleton's use of the data although the component itself still exists.
    a->ClearState();
    EXPECT_EQ(engine::SkeletonUsers(asset), 0);

    // A damaged asset: a logged error naming it and no skeleton.
    testing_support::LogCapture log(true);
    auto bad = std::make_shared<engine::SkeletonData>("bad.skel", R"({"bones": [{"name": "a", "parent": "zz"}]})");
    auto go = engine::GameObject::Create("c");
    auto* c = go->AddComponent<engine::SkeletonAnimation>();
    c->skeletonDataAsset = bad;
    // The object was active before its asset was set, so the build is started by hand; it must
    // fail with a log entry and leave the component invalid.
    c->Initialize(true);
    EXPECT_FALSE(c->valid());
    EXPECT_TRUE(log.Contains("skeleton data bad.skel: bone \"a\": parent \"zz\" not found before it"));
}

}  // namespace

namespace {

// The listener empties the tracks from inside Update, so Update must cope with its entries
// vanishing under it.
TEST(Skeleton, AListenerMayClearTheTracksWhileTheyUpdate) {
    auto data = Hero();
    AnimationState state(data);
    state.AddListener([&](TrackEntry&, TrackEntry::EventType t, const Event*) {
        if (t == TrackEntry::EventType::Complete) state.ClearTracks();
    });
    state.SetAnimation(0, "wave", false);
    state.AddAnimation(0, "lift", true, 0);
    // wave completes at 1 s, within this single step. The clear must also drop the queued lift, or
    // it would start in the remaining 0.5 s and HasTracks would be true.
    state.Update(1.5f);
    EXPECT_FALSE(state.HasTracks());
}

}  // namespace
