/*
 * Plays a skeleton animation from Lua through the engine bindings and checks what scripts hear and
 * hold. One component is built in C++ and published as the global hero; Lua snippets then drive it
 * while the harness runs frames between them. The snippets share one Lua state, so globals such as
 * seen, state and cur carry over from one run to the next, and the steps depend on this order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/game_object.h"
#include "engine/skeleton/skeleton_components.h"
#include "harness/player_harness.h"
#include "../../lua/bind/lua_fixture.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_static.h"

namespace {

TEST(SkeletonLua, EntryNoticesReachALuaListener) {
    testing_support::PlayerHarness h;
    engine::RegisterSkeletonComponents();
    lua_State* L = bindtest::OpenLua([](Lua_Register& bindings) { lua::bindings::AddEngineBindings(bindings); });

    auto asset = std::make_shared<engine::SkeletonData>("hero.skel", R"({
        "bones": [{"name": "root"}], "events": [{"name": "hit"}],
        "animations": [{"name": "attack", "duration": 0.5, "events": [{"time": 0.25, "name": "hit", "int": 3}]},
                       {"name": "idle", "duration": 1}]})");
    auto go = engine::GameObject::Create("hero");
    auto* s = go->AddComponent<engine::SkeletonAnimation>();
    s->skeletonDataAsset = asset;
    // The asset is assigned after AddComponent, so the skeleton is built by this explicit call;
    // the script's first check, hasState, depends on it.
    s->Initialize(true);
    LuaStatic::addObject2Lua(L, LuaObject(engine::Share(s)), "SkeletonAnimation");
    lua_setglobal(L, "hero");
    // The listener is added before SetAnimation, so the start of attack is recorded too.
    ASSERT_EQ(testing_support::LuaRun(L, R"(
        seen = {}
        assert(hero.hasState)
        hero:AddListener(function(kind, track, name, event, i)
            seen[#seen + 1] = kind .. " " .. track .. " " .. name .. (event and (" " .. event .. "=" .. i) or "")
        end)
        hero:SetAnimation(0, "attack", false)
        hero:AddAnimation(0, "idle", true, 0)
    )"), "");
    // idle is queued with delay 0, so it follows attack at 0.5 s: attack completes, is interrupted
    // and ends before idle starts.
    h.Frames(33);  // 0.55 s
    EXPECT_EQ(testing_support::LuaEval(L, "table.concat(seen, ',')"),
              "start 0 attack,event 0 attack hit=3,complete 0 attack,interrupt 0 attack,end 0 attack,start 0 idle");
    EXPECT_EQ(testing_support::LuaEval(L, "hero:GetCurrentName(0)"), "idle");
    EXPECT_EQ(testing_support::LuaEval(L, "hero:GetCurrentName(1)"), "nil");

    // The state and its track entries: GetCurrent with the animation's name and loop flag, entry
    // listeners, and handles that read empty once their entry has gone.
    ASSERT_EQ(testing_support::LuaRun(L, R"(
        state = hero.AnimationState
        cur = state:GetCurrent(0)
        assert(cur.AnimationName == "idle" and cur.Loop == true and cur.TrackIndex == 0, cur.AnimationName)
        assert(state:GetCurrent(3) == nil)
        notes = {}
        state:AddListener(function(kind, entry) notes[#notes + 1] = "state " .. kind .. " " .. entry.AnimationName end)
        attack = state:SetAnimation(1, "attack", true)
        attack:AddListener(function(kind, entry, event, i)
            notes[#notes + 1] = "entry " .. kind .. (event and (" " .. event .. "=" .. i) or "")
        end)
        assert(attack.Loop and attack.TrackIndex == 1 and attack.valid)
        attack.TimeScale = 2
    )"), "");
    // idle on track 0 has run only about 0.3 s of its 1 s by then, so no complete from it lands in
    // notes. For both the event and the complete, the entry's own listener runs before the
    // state's.
    h.Frames(16);  // 0.27 s at twice the speed: one loop of 0.5 s with its event (the start came
                   // with SetAnimation, before the entry had its listener)
    EXPECT_EQ(testing_support::LuaEval(L, "table.concat(notes, ',')"),
              "state start attack,entry event hit=3,state event attack,entry complete,state complete attack");
    // cur still refers to the idle entry on track 0, so clearing the tracks must leave that handle
    // invalid with a nil name.
    ASSERT_EQ(testing_support::LuaRun(L, R"(
        empty = state:SetEmptyAnimation(1, 0)
        assert(empty.AnimationName == "<empty>")
        state:ClearTracks()
        assert(state:GetCurrent(0) == nil)
        assert(cur.valid == false and cur.AnimationName == nil)
        assert(state:SetAnimation(0, "nope", true) == nil)
    )"), "");
    // A state handle outlives its skeleton safely.
    engine::Object::DestroyImmediate(go.get());
    go.reset();
    ASSERT_EQ(testing_support::LuaRun(L, R"(
        assert(state.valid == false and state:GetCurrent(0) == nil)
        state:ClearTracks()
    )"), "");
    bindtest::CloseLua();
}

}  // namespace
