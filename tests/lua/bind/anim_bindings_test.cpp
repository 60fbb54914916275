// Clip animation and the animator from scripts.
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "lua/bindings/anim_names.h"
#include "engine_lua_fixture.h"
#include "lua/state/lua_static.h"

namespace {

class AnimBindingsTest : public bindtest::EngineLuaTest {};

// A parse failure is reported with the parser's message but does not stop the test, so the caller
// then goes on with a null clip.
std::shared_ptr<engine::AnimationClip> Clip(const char* name, const char* json) {
    std::string error;
    auto c = engine::AnimationClip::FromJson(name, json, error);
    EXPECT_TRUE(c) << error;
    return c;
}

TEST_F(AnimBindingsTest, AnimationStatesFromLua) {
    auto go = engine::GameObject::Create("hero");
    auto* anim = go->AddComponent<engine::Animation>();
    anim->AddClip(Clip("walk", R"({"length": 2, "curves": [{"property": "localPosition.x", "keys": [[0, 0], [2, 4]]}]})"),
                  "walk");
    anim->AddClip(Clip("idle", R"({"length": 1})"), "idle");
    // anim, st and clips are left global so that the later Eval calls can read them. Sample
    // applies the time just set at once, without a frame update in between.
    ASSERT_EQ(Run(R"(
        anim = GameObject.Find("hero"):GetComponent("Animation")
        anim:Play("walk")
        st = anim:State("walk")
        st.time = 1
        anim:Sample()
        clips = anim:GetClips()
        anim.cullingType = 1
    )"), "");
    EXPECT_EQ(anim->cullingType, 1);
    EXPECT_EQ(Eval("anim.isPlaying"), "true");
    EXPECT_EQ(Eval("anim:IsPlaying('idle')"), "false");
    EXPECT_EQ(Eval("st.normalizedTime .. ' ' .. st.length .. ' ' .. st.name"), "0.5 2 walk");
    // The curve runs from 0 at time 0 to 4 at time 2, so sampling at time 1 gives 2.
    EXPECT_EQ(Eval("anim.transform.localPosition.x"), "2");
    EXPECT_EQ(Eval("anim:State('run')"), "nil");
    EXPECT_EQ(Eval("#clips .. ' ' .. clips[1].name .. ' ' .. clips[2].name"), "2 walk idle");
}

TEST_F(AnimBindingsTest, AnimatorFromLua) {
    auto go = engine::GameObject::Create("guard");
    auto* animator = go->AddComponent<engine::Animator>();
    std::string error;
    auto c = engine::AnimatorController::FromJson("guard", R"({"parameters": [{"name": "go", "type": "Trigger"}],
        "states": [{"name": "Idle", "length": 1, "transitions": [{"to": "Walk",
            "conditions": [{"parameter": "go", "mode": "If"}]}]}, {"name": "Walk", "length": 2}]})", error);
    ASSERT_TRUE(c) << error;
    animator->SetRuntimeAnimatorController(c);
    ASSERT_EQ(Run(R"(
        a = GameObject.Find("guard"):GetComponent("Animator")
        a:SetTrigger("go")
        a.cullingMode = 2
    )"), "");
    EXPECT_EQ(animator->cullingMode, 2);
    EXPECT_EQ(Eval("a.cullingMode"), "2");
    // This step lets the animator act on the trigger: it moves from Idle to Walk, so the next
    // checks see a length of 2 and the trigger used up.
    animator->Advance(0.5f);
    EXPECT_EQ(Eval("a:GetCurrentAnimatorStateInfo(0):IsName('Walk')"), "true");
    EXPECT_EQ(Eval("a:GetCurrentAnimatorStateInfo(0).length"), "2");
    EXPECT_EQ(Eval("a:GetBool('go')"), "false");
    EXPECT_EQ(Eval("#a.runtimeAnimatorController.animationClips"), "0");
}

}  // namespace

namespace {

// Events built in Lua reach the clip in time order; the old (time, function, text) form still adds.
TEST_F(AnimBindingsTest, AnimationEventsFromLua) {
    auto clip = std::make_shared<engine::AnimationClip>("jump");
    // Lua and the test share one clip, so changes made by the script can be checked on the C++
    // object; the pushed value becomes the global.
    LuaStatic::addObject2Lua(L, LuaObject(clip), "AnimationClip");
    lua_setglobal(L, "clip");
    // events is read before the list is assigned anew and keeps that earlier state. late is added
    // first at 0.8, yet TakeOff at 0.2 sorts ahead of it.
    ASSERT_EQ(Run(R"(
        local late = AnimationEvent.AnimationEvent()
        late.time = 0.8
        late.functionName = "Land"
        late.intParameter = 3
        clip:AddEvent(late)
        clip:AddEvent(0.2, "TakeOff", "dust")
        events = clip.events
        local first = AnimationEvent.AnimationEvent()
        first.functionName = "Start"
        first.floatParameter = 0.5
        clip.events = {late, first}
    )"), "");
    EXPECT_EQ(Eval("#events .. ' ' .. events[1].functionName .. ' ' .. events[1].stringParameter .. ' ' .. events[2].intParameter"),
              "2 TakeOff dust 3");
    ASSERT_EQ(clip->events.size(), 2u);
    // The assigned list replaced the old events and was sorted: first, whose time was left at its
    // default, now precedes late at 0.8.
    EXPECT_EQ(clip->events[0].functionName, "Start");
    EXPECT_FLOAT_EQ(clip->events[0].floatParameter, 0.5f);
    EXPECT_EQ(clip->events[1].functionName, "Land");
    // The number in the message is the position: a single argument counts as event 1, and the 7 in
    // the next list is event 2.
    EXPECT_TRUE(FailsWith("clip:AddEvent('Land')", "AnimationClip: event 1 is not an AnimationEvent"));
    EXPECT_TRUE(FailsWith("clip.events = {AnimationEvent.AnimationEvent(), 7}", "AnimationClip: event 2 is not an AnimationEvent"));
    EXPECT_EQ(clip->events.size(), 2u);  // a bad list leaves the events as they were
}

}  // namespace
