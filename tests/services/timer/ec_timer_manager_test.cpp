/*
 * Runs ECTimerManager against a real Lua state and a clock that the tests set by hand. Callbacks
 * are Lua functions held by registry reference; each records its name in the Lua table `calls`,
 * and Calls() reads that history back as one comma-separated string. FrameAt moves the clock and
 * runs one Update, which first sweeps out timers marked for removal and then walks the rest in the
 * order they were added, firing those that are due. The manager instance and its id sequence
 * outlive a single test, so the fixture has to empty the list between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "lua/state/lua_state.h"
#include "services/timer/ec_timer_manager.h"

namespace {

// Kept at namespace scope so that the captureless lambda given to engine::Time::Reset can read it.
double g_clock = 0;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_clock = 0;
        engine::Time::Reset([] { return g_clock; }, 0);
        logId_ = engine::Log::AddListener([this](const engine::LogMessage& m) {
            if (m.type == engine::LogType::Error) errors.push_back(m.text);
        });
        wLua::L = std::make_unique<LuaState>();
        L = wLua::L->L;
        // mark(name) returns a closure that appends its name to `calls`, so a timer's expression
        // is evaluated once when its reference is made and the closure runs on each firing.
        // FormatFunctionInfo supplies the "fn@" text that the error test looks for in the log.
        ASSERT_TRUE(wLua::L->DoString(
            "calls = {}\n"
            "function FormatFunctionInfo(f) local i = debug.getinfo(f, 'S') return 'fn@' .. i.linedefined end\n"
            "function note(name) calls[#calls + 1] = name end\n"
            "function mark(name) return function() note(name) end end\n"
            "function log() return table.concat(calls, ',') end\n",
            "setup"));
        mgr = ECTimerManager::Instance();
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override {
        // While the Lua state exists, Clear only marks the timers; they stay in the list.
        mgr->Clear();
        wLua::L->Close();
        wLua::L.reset();
        // With wLua::L now null, Clear empties the list at once. Without this second call the
        // marked timers would still be in the shared instance when the next test starts.
        mgr->Clear();
        engine::World::Clear();
        engine::Log::RemoveListener(logId_);
    }

    // A registry reference to the function the expression gives.
    int Ref(const std::string& expr) {
        std::string code = "return " + expr;
        EXPECT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "ref"), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
        // luaL_ref pops the function it stores, so the stack ends as it began. The timer given
        // this number takes over the reference, which is released when the timer is swept.
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    int Add(float ttl, bool once, const std::string& expr) { return mgr->AddTimer(ttl, once, Ref(expr)); }
    std::string Calls() {
        lua_getglobal(L, "log");
        lua_call(L, 0, 1);
        // Copied before the pop, because Lua guarantees the pointer only while the string is still
        // on the stack.
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    // One frame at clock time t.
    void FrameAt(double t) {
        g_clock = t;
        mgr->Update();
    }
    // luaL_unref reuses a freed slot for its own free list, so a released reference no longer
    // yields a function.
    bool RefIsFunction(int ref) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        bool f = lua_isfunction(L, -1);
        lua_pop(L, 1);
        return f;
    }

    lua_State* L = nullptr;
    ECTimerManager* mgr = nullptr;
    std::vector<std::string> errors;

private:
    int logId_ = 0;
};

TEST_F(TimerTest, IdentifiersComeFromOneSequenceStartingAt100) {
    // Read at run time because tests that ran earlier in the same process have already used up
    // ids.
    const int before = ECTimerManager::lastId();
    const int a = Add(1, true, "mark('a')");
    const int b = Add(1, false, "mark('b')");
    EXPECT_EQ(a, before + 1);
    EXPECT_EQ(b, a + 1);
    if (before == 99) {
        EXPECT_EQ(a, 100);  // the first timers of a process
    }
}

TEST_F(TimerTest, OneShotWithDelayZeroFiresOnceInTheNextStep) {
    Add(0, true, "mark('once')");
    EXPECT_EQ(Calls(), "");
    // The clock has not moved: the deadline is 0 + 0 = 0, and a deadline equal to the current time
    // counts as due.
    FrameAt(0.0);
    EXPECT_EQ(Calls(), "once");
    FrameAt(0.1);
    FrameAt(5.0);
    EXPECT_EQ(Calls(), "once");
    EXPECT_TRUE(mgr->timers().empty());
}

TEST_F(TimerTest, RepeatingTimerAfterAStallFiresOnceThenCountsFromThatFrame) {
    Add(1, false, "mark('r')");
    FrameAt(0.5);
    EXPECT_EQ(Calls(), "");
    FrameAt(6.0);  // a 5-second stall: one call, no catching up
    EXPECT_EQ(Calls(), "r");
    // The next deadline is 6 + 1 = 7, counted from the frame that fired and not from the missed
    // deadline at 1, so 6.9 is still too early.
    FrameAt(6.9);
    EXPECT_EQ(Calls(), "r");
    FrameAt(7.0);  // 1 second after the frame it fired in
    EXPECT_EQ(Calls(), "r,r");
}

TEST_F(TimerTest, DueTimersFireInCreationOrder) {
    Add(2, true, "mark('late')");
    Add(1, true, "mark('a')");
    Add(0.5, true, "mark('b')");
    // The deadlines are 2, 1 and 0.5, all past at 3. Sorting by deadline would give b,a,late; the
    // expected order is that of the Add calls.
    FrameAt(3);
    EXPECT_EQ(Calls(), "late,a,b");
}

TEST_F(TimerTest, RemovedBeforeDueNeverFiresAndItsReferenceIsReleased) {
    const int ref = Ref("mark('x')");
    const int id = mgr->AddTimer(1, true, ref);
    mgr->RemoveTimer(id);
    mgr->RemoveTimer(id);      // already marked: ignored
    mgr->RemoveTimer(123456);  // unknown: ignored
    // RemoveTimer only marks the timer. The reference lives on until the sweep in the next Update
    // releases it.
    EXPECT_TRUE(RefIsFunction(ref));
    FrameAt(2);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(mgr->timers().empty());
    EXPECT_FALSE(RefIsFunction(ref));
}

TEST_F(TimerTest, RemovalDuringThePass) {
    // A repeating timer that removes itself is not called again; a later due timer removed by an
    // earlier callback still fires in that pass, and never again.
    ASSERT_TRUE(wLua::L->DoString("ids = {}", "ids"));
    lua_pushcfunction(L, [](lua_State* L) {
        ECTimerManager::Instance()->RemoveTimer(static_cast<int>(lua_tointeger(L, 1)));
        return 0;
    });
    lua_setglobal(L, "remove");
    // ids.self is looked up when the callback runs, so the table can be filled in after AddTimer
    // has returned the id.
    const int self = Add(1, false, "function() note('self') remove(ids.self) end");
    const int victim = Add(1, false, "mark('victim')");
    ASSERT_TRUE(wLua::L->DoString("ids.self = " + std::to_string(self) + " ids.victim = " + std::to_string(victim), "ids"));
    const int killer = Add(0.5, false, "function() note('killer') remove(ids.victim) end");
    (void)killer;
    // All three are due at 1, and killer runs last because it was added last. By then victim has
    // fired, so its removal shows only from the next pass on.
    FrameAt(1);
    EXPECT_EQ(Calls(), "self,victim,killer");
    FrameAt(1.5);
    FrameAt(2.0);
    EXPECT_EQ(Calls(), "self,victim,killer,killer,killer");  // killer every 0.5 s, victim never again
}

TEST_F(TimerTest, TimerAddedByACallbackWithDelayZeroFiresInTheSamePass) {
    lua_pushcfunction(L, [](lua_State* L) {
        lua_pushvalue(L, 1);
        // luaL_ref pops the copy pushed just before, leaving the caller's argument in place.
        int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        ECTimerManager::Instance()->AddTimer(0, true, ref);
        return 0;
    });
    lua_setglobal(L, "after0");
    Add(1, true, "function() note('outer') after0(mark('inner')) end");
    // The inner timer gets the deadline 1 + 0 = 1 and joins the end of the list while the pass is
    // still walking it, so the same walk reaches it.
    FrameAt(1);
    EXPECT_EQ(Calls(), "outer,inner");
}

TEST_F(TimerTest, ErrorsAreLoggedAndTheTimerKeepsFiring) {
    Add(1, false, "function() note('boom') error('timer failed') end");
    FrameAt(1);
    FrameAt(2);
    EXPECT_EQ(Calls(), "boom,boom");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("timer failed"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\ncallback: fn@"), std::string::npos) << errors[0];
    EXPECT_EQ(mgr->timers().size(), 1u);
    // A failing callback must leave nothing behind on the Lua stack, or the stack would grow with
    // every error.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(TimerTest, ClearWithAStateMarksAndTheNextStepRemovesAllBeforeFiring) {
    Add(0, true, "mark('a')");
    Add(0, false, "mark('b')");
    mgr->Clear();
    EXPECT_EQ(mgr->timers().size(), 2u);
    // Both timers have been due since 0, so only a sweep that comes before the firing keeps them
    // silent.
    FrameAt(1);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(mgr->timers().empty());
}

TEST_F(TimerTest, ClearWithoutAStateEmptiesTheListAtOnce) {
    Add(0, true, "mark('a')");
    Add(0, false, "mark('b')");
    // Moving the pointer out leaves wLua::L null without closing Lua, which is what makes Clear
    // take its immediate path. It is put back below because FrameAt, Calls and TearDown need the
    // state.
    auto state = std::move(wLua::L);
    mgr->Clear();
    EXPECT_TRUE(mgr->timers().empty());
    wLua::L = std::move(state);
    FrameAt(1);
    EXPECT_EQ(Calls(), "");
}

TEST_F(TimerTest, TimersOfAReleasedStateNeverReachTheNextState) {
    const int ref = Ref("mark('old')");
    mgr->AddTimer(0, false, ref);
    // Closed without a Clear, so the old timer is still listed when the new state takes over.
    wLua::L->Close();
    wLua::L = std::make_unique<LuaState>();  // the game starts again
    L = wLua::L->L;
    // Globals do not carry over to the new state. `note` is added only later and `mark` not at
    // all, hence the inline function for the last timer.
    ASSERT_TRUE(wLua::L->DoString("calls = {} function log() return table.concat(calls, ',') end "
                                  "function FormatFunctionInfo(f) return '' end", "setup"));
    // the same reference number made in the new state must not be called or released
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    const int fresh = luaL_ref(L, LUA_REGISTRYINDEX);
    FrameAt(1);
    EXPECT_TRUE(mgr->timers().empty());
    EXPECT_TRUE(RefIsFunction(fresh));
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(wLua::L->DoString("function note(n) calls[#calls + 1] = n end", "note"));
    Add(0, true, "function() note('new') end");
    FrameAt(2);
    EXPECT_EQ(Calls(), "new");
}

TEST_F(TimerTest, AnIntervalThatIsNotANumberNeverComesDue) {
    Add(std::nanf(""), false, "mark('nan')");
    Add(1, true, "mark('one')");
    FrameAt(1);
    // Any comparison with NaN is false, so a deadline of NaN never passes the due test. This
    // second frame also sweeps out the fired one-shot, leaving only the NaN timer in the list.
    FrameAt(100);
    EXPECT_EQ(Calls(), "one");
    EXPECT_EQ(mgr->timers().size(), 1u);
}

TEST_F(TimerTest, TimeScaleDoesNotSlowTimers) {
    engine::Time::SetTimeScale(0);
    Add(1, true, "mark('a')");
    FrameAt(1);
    EXPECT_EQ(Calls(), "a");
    engine::Time::SetTimeScale(1);
}

}  // namespace

namespace {

// Thousands of timers added, removed and fired at random against the list the timers are
// defined by (swept, then walked in order of addition): the same calls, frame by frame.
TEST_F(TimerTest, ManyTimersFireAsTheOrderedListWould) {
    struct Model {
        int id;
        float ttl, end;
        bool once, remove;
    };
    std::vector<Model> list;
    // A fixed seed makes each run draw the same sequence, so a failing frame can be reproduced.
    std::mt19937 rng(11);
    // These intervals and the 0.125 s clock steps are exact in binary, so float deadlines can be
    // compared without rounding differences.
    const float ttls[] = {0.0f, 0.25f, 0.5f, 1.0f, 3.0f, 1000.0f};
    double clock = 0;
    std::string expected;
    for (int frame = 0; frame < 300; ++frame) {
        for (int n = static_cast<int>(rng() % 40); n > 0; --n) {
            const float ttl = ttls[rng() % 6];
            const bool once = rng() % 2 == 0;
            // The id is predicted before the Add because the callback's name has to contain it.
            const int id = ECTimerManager::lastId() + 1;
            ASSERT_EQ(Add(ttl, once, "mark('" + std::to_string(id) + "')"), id);
            // g_clock still holds the previous frame's time here, and that is the time the manager
            // counts from as well.
            list.push_back({id, ttl, static_cast<float>(g_clock) + ttl, once, false});
        }
        for (int n = static_cast<int>(rng() % 30); n > 0 && !list.empty(); --n) {
            // The draw may hit a timer already marked, or a one-shot that fired last frame and has
            // not been swept yet, so repeated removals are covered too.
            Model& victim = list[rng() % list.size()];
            mgr->RemoveTimer(victim.id);
            victim.remove = true;
        }
        // Steps run from 0 to 0.375 s; a step of 0 gives a second pass at the same time, in which
        // repeating timers with interval 0 fire again.
        clock += (rng() % 4) * 0.125;
        std::erase_if(list, [](const Model& t) { return t.remove; });
        const float now = static_cast<float>(clock);
        for (Model& t : list) {
            // For example, ttl 0.25 added at 1.0 ends at 1.25; if the next frame is at 1.375 it
            // fires there, and a repeating one then ends at 1.625.
            if (!(t.end <= now)) continue;
            expected += (expected.empty() ? "" : ",") + std::to_string(t.id);
            if (t.once) t.remove = true;
            else t.end = now + t.ttl;
        }
        FrameAt(clock);
        // Both strings hold the whole history so far, so a missing, extra or misplaced call shows
        // up in the frame where it happens.
        ASSERT_EQ(Calls(), expected) << "frame " << frame;
    }
    std::erase_if(list, [](const Model& t) { return t.remove; });
    // The clock stands still, so no further one-shot comes due; the pass is needed for its sweep,
    // after which both lists hold the same timers.
    FrameAt(clock);
    EXPECT_EQ(mgr->timers().size(), list.size());
}

}  // namespace
