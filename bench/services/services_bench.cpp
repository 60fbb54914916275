// Global timers at 100 000: removing them all, and an idle frame (none due), against a map and a
// min-heap written directly, and against a plain list searched linearly (how timers were kept before).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "lua/state/lua_state.h"
#include "services/timer/ec_timer_manager.h"

namespace {

constexpr int kTimers = 100000;
// Read by the engine through the callback that Lua() installs. Nothing in these benchmarks
// advances it, so time stands still at 0.
double g_clock = 0;

// Installs the clock, creates the Lua state and defines the global f on the first call; later
// calls only return the same state. NewRef depends on f, so a benchmark calls this before it takes
// references.
lua_State* Lua() {
    static bool ready = [] {
        engine::Time::Reset([] { return g_clock; }, 0);
        wLua::L = std::make_unique<LuaState>();
        return wLua::L->DoString("function f() end");
    }();
    (void)ready;
    return wLua::L->L;
}

// luaL_ref pops the function that lua_getglobal pushed, so the Lua stack is left as it was. Each
// call takes its own registry slot for the same function, and each slot has to be released
// separately.
int NewRef(lua_State* L) {
    lua_getglobal(L, "f");
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// The removal order: shuffled, as scripts remove timers.
const std::vector<int>& Order() {
    // The fixed seed and the static vector give every benchmark in a run the same permutation of 0
    // to 99999, so their removal orders match.
    static const std::vector<int> order = [] {
        std::vector<int> o(kTimers);
        std::iota(o.begin(), o.end(), 0);
        std::shuffle(o.begin(), o.end(), std::mt19937(7));
        return o;
    }();
    return order;
}

void BM_Timers_Remove100k(benchmark::State& state) {
    lua_State* L = Lua();
    ECTimerManager* mgr = ECTimerManager::Instance();
    std::vector<int32_t> ids(kTimers);
    for (auto _ : state) {
        state.PauseTiming();
        // Delays cycle from 60 to 1059 seconds: i = 999 gives 1059 and i = 1000 gives 60 again, so
        // 100 timers share each delay. Adding them stays outside the timed part.
        for (int i = 0; i < kTimers; ++i) ids[i] = mgr->AddTimer(60.0f + float(i % 1000), false, NewRef(L));
        state.ResumeTiming();
        for (int i : Order()) mgr->RemoveTimer(ids[i]);
        mgr->Update();  // the sweep releases the references
    }
}
BENCHMARK(BM_Timers_Remove100k)->Unit(benchmark::kMillisecond);

// Baseline: the same timers in an unordered_map with a std::priority_queue of due times.
struct PlainTimer {
    float end;
    int ref;
};
void BM_Baseline_MapHeap_Remove100k(benchmark::State& state) {
    lua_State* L = Lua();
    std::unordered_map<int32_t, PlainTimer> timers;
    using Entry = std::pair<float, int32_t>;
    // std::greater turns the queue into a min-heap. Pairs compare by due time first and by id on a
    // tie, so the earliest timer is on top.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    int32_t next = 0;
    std::vector<int32_t> ids(kTimers);
    for (auto _ : state) {
        state.PauseTiming();
        // Removal below erases only from the map, so the heap still holds the previous iteration's
        // entries until this reset.
        heap = {};
        for (int i = 0; i < kTimers; ++i) {
            ids[i] = ++next;
            PlainTimer t{60.0f + float(i % 1000), NewRef(L)};
            timers.emplace(ids[i], t);
            heap.emplace(t.end, ids[i]);
        }
        state.ResumeTiming();
        for (int i : Order()) {
            // The lookup cannot miss: each id was inserted above and Order() names each index
            // once. The reference is released before erase, which invalidates the iterator.
            auto it = timers.find(ids[i]);
            luaL_unref(L, LUA_REGISTRYINDEX, it->second.ref);
            timers.erase(it);
        }
    }
}
BENCHMARK(BM_Baseline_MapHeap_Remove100k)->Unit(benchmark::kMillisecond);

// Reference: a plain list searched linearly for each removal (removals marked, swept once).
void BM_Reference_LinearList_Remove100k(benchmark::State& state) {
    lua_State* L = Lua();
    struct T {
        int32_t id;
        int ref;
        bool remove;
    };
    std::vector<T> list;
    int32_t next = 0;
    std::vector<int32_t> ids(kTimers);
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        // The nested assignment stores the same new id in ids and in the list entry, so removal
        // can search for it later.
        for (int i = 0; i < kTimers; ++i) list.push_back({ids[i] = ++next, NewRef(L), false});
        state.ResumeTiming();
        // Marked entries stay in the list, so finding the entry at position p takes p + 1
        // comparisons in any order. Over all removals that is 100000 * 100001 / 2, about 5
        // billion, which is why the benchmark is held to one iteration.
        for (int i : Order())
            for (auto& t : list)
                if (t.id == ids[i]) {
                    t.remove = true;
                    break;
                }
        for (auto& t : list)
            if (t.remove) luaL_unref(L, LUA_REGISTRYINDEX, t.ref);
        list.clear();
    }
}
BENCHMARK(BM_Reference_LinearList_Remove100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// An idle frame: 100 000 timers, none due.
void BM_Timers_IdleFrame100k(benchmark::State& state) {
    lua_State* L = Lua();
    ECTimerManager* mgr = ECTimerManager::Instance();
    // The manager is a shared instance, so it is emptied before filling; the idle cost then covers
    // just the timers added here.
    mgr->Clear();
    mgr->Update();
    // Delays run from 3600 to 4599 seconds while the clock stays at 0, so no timer comes due in
    // the measured loop.
    for (int i = 0; i < kTimers; ++i) mgr->AddTimer(3600.0f + float(i % 1000), false, NewRef(L));
    for (auto _ : state) mgr->Update();
    mgr->Clear();
    mgr->Update();
}
BENCHMARK(BM_Timers_IdleFrame100k)->Unit(benchmark::kNanosecond);

void BM_Baseline_MapHeap_IdleFrame100k(benchmark::State& state) {
    // An idle frame looks only at the top entry. The smallest due time is 3600, so one comparison
    // ends the loop whatever the heap size.
    std::priority_queue<std::pair<float, int32_t>, std::vector<std::pair<float, int32_t>>, std::greater<>> heap;
    for (int i = 0; i < kTimers; ++i) heap.emplace(3600.0f + float(i % 1000), i);
    for (auto _ : state) {
        const float now = engine::Time::realtimeSinceStartup();
        int fired = 0;
        while (!heap.empty() && heap.top().first <= now) heap.pop(), ++fired;
        benchmark::DoNotOptimize(fired);
    }
}
BENCHMARK(BM_Baseline_MapHeap_IdleFrame100k)->Unit(benchmark::kNanosecond);

void BM_Reference_LinearList_IdleFrame100k(benchmark::State& state) {
    std::vector<float> ends(kTimers);
    for (int i = 0; i < kTimers; ++i) ends[i] = 3600.0f + float(i % 1000);
    for (auto _ : state) {
        const float now = engine::Time::realtimeSinceStartup();
        int due = 0;
        // The comparison adds 0 or 1, so the loop has no early exit and visits all 100 000 entries
        // each frame, unlike the heap.
        for (float e : ends) due += e <= now;
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_Reference_LinearList_IdleFrame100k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
