// Frame costs of the engine core: behaviour Update dispatch against a plain loop of virtual calls over
// the same objects, resuming waiting routines, and finding components by type against a scan of every
// object.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/scene_query.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace {

constexpr int kCount = 10000;

class Spinner : public engine::Behaviour {
public:
    long ticks = 0;
    void Update() override { ++ticks; }
};

double g_clock = 0;

struct Scene {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    std::vector<engine::Behaviour*> behaviours;
    Scene() {
        engine::RegisterCoreComponents();
        engine::World::Clear();
        engine::Time::Reset([] { return g_clock; }, 0);
        for (int i = 0; i < kCount; ++i) {
            auto go = engine::GameObject::Create("obj");
            behaviours.push_back(go->AddComponent<Spinner>());
            objects.push_back(std::move(go));
        }
        engine::World::RunStarts();
    }
    ~Scene() { engine::World::Clear(); }
};

void BM_BehaviourUpdate(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) engine::World::RunUpdates();
    benchmark::DoNotOptimize(static_cast<Spinner*>(scene.behaviours[0])->ticks);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BehaviourUpdate);

// Baseline: the same behaviours, called through their vtable from a plain vector.
void BM_PlainVirtualLoop(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        for (engine::Behaviour* b : scene.behaviours) b->Update();
    benchmark::DoNotOptimize(static_cast<Spinner*>(scene.behaviours[0])->ticks);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainVirtualLoop);

engine::Routine EveryFrame(long* ticks) {
    for (;;) {
        ++*ticks;
        co_await engine::NextFrame{};
    }
}

engine::Routine Sleeper() {
    co_await engine::WaitForSeconds{1e9f};
}

// One frame's routine phase with 10 000 routines waiting for the next frame (all resumed).
void BM_ResumeNextFrameRoutines(benchmark::State& state) {
    engine::World::Clear();
    engine::Time::Reset([] { return g_clock; }, 0);
    long ticks = 0;
    std::vector<engine::RoutineHandle> handles;
    for (int i = 0; i < kCount; ++i) handles.push_back(engine::Routines::Start(EveryFrame(&ticks)));
    for (auto _ : state) {
        g_clock += 1.0 / 60;
        engine::Time::BeginFrame(g_clock);
        engine::Routines::ResumeFrame();
    }
    benchmark::DoNotOptimize(ticks);
    state.SetItemsProcessed(state.iterations() * kCount);
    engine::Routines::Clear();
}
BENCHMARK(BM_ResumeNextFrameRoutines);

// Baseline: resuming the same number of bare coroutines from a vector.
struct Bare {
    struct promise_type {
        Bare get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> h;
};

Bare BareLoop(long* ticks) {
    for (;;) {
        ++*ticks;
        co_await std::suspend_always{};
    }
}

void BM_ResumeBareCoroutines(benchmark::State& state) {
    long ticks = 0;
    std::vector<Bare> all;
    for (int i = 0; i < kCount; ++i) all.push_back(BareLoop(&ticks));
    for (auto _ : state)
        for (auto& c : all) c.h.resume();
    benchmark::DoNotOptimize(ticks);
    state.SetItemsProcessed(state.iterations() * kCount);
    for (auto& c : all) c.h.destroy();
}
BENCHMARK(BM_ResumeBareCoroutines);

// 10 000 routines waiting for seconds that have not come: the per-frame cost of waiting.
void BM_IdleTimedRoutines(benchmark::State& state) {
    engine::World::Clear();
    engine::Time::Reset([] { return g_clock; }, 0);
    for (int i = 0; i < kCount; ++i) engine::Routines::Start(Sleeper());
    for (auto _ : state) {
        g_clock += 1.0 / 60;
        engine::Time::BeginFrame(g_clock);
        engine::Routines::ResumeFrame();
    }
    engine::Routines::Clear();
}
BENCHMARK(BM_IdleTimedRoutines);

// 10 000 objects with a Transform and a Spinner; one in a hundred also has a Target: what the UI
// event system or physics asks for every frame.
class Target : public engine::Behaviour {};

struct TypedScene {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    TypedScene() {
        engine::RegisterCoreComponents();
        engine::World::Clear();
        engine::Time::Reset([] { return g_clock; }, 0);
        for (int i = 0; i < kCount; ++i) {
            auto go = engine::GameObject::Create("obj");
            go->AddComponent<Spinner>();
            if (i % 100 == 0) go->AddComponent<Target>();
            objects.push_back(std::move(go));
        }
    }
    ~TypedScene() { engine::World::Clear(); }
};

void BM_FindObjectsOfType(benchmark::State& state) {
    TypedScene scene;
    for (auto _ : state) {
        auto found = engine::FindObjectsOfType<Target>();
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindObjectsOfType);

// Baseline: the scan of every object's components with a dynamic_cast, as the query was written before
// the index.
void BM_FindObjectsOfTypeFullScan(benchmark::State& state) {
    TypedScene scene;
    for (auto _ : state) {
        std::vector<Target*> found;
        engine::World::ForEachObject([&](engine::GameObject* go) {
            if (!go->activeInHierarchy()) return;
            for (const auto& c : go->components()) {
                auto* t = dynamic_cast<Target*>(c.get());
                if (!t || c->IsDestroyed() || !t->enabled()) continue;
                found.push_back(t);
            }
        });
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindObjectsOfTypeFullScan);

}  // namespace

BENCHMARK_MAIN();
