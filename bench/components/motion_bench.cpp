// 1 000 motion behaviours moving their transforms per frame (through their frame systems, as the
// player runs them), against a plain loop doing the same work on the same transforms: elliptic paths
// (CommonCricularMotion) and followers (CommonFollowObject).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "components/motion/motion_components.h"
#include "components/motion/motion_module.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace {

// Each motion component is timed against a hand-written loop over the raw transforms, with 1000
// objects on both sides. Objects prepares the registry and a fresh World for one benchmark and
// empties World again when it goes out of scope. The component benchmarks attach their behaviours,
// run the start pass before timing and then call the type's static update once per iteration; the
// plain loops collect transform pointers first and work through those alone.
constexpr int kCount = 1000;

struct Objects {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    std::vector<std::shared_ptr<engine::GameObject>> leaders;
    Objects() {
        engine::RegisterCoreComponents();
        components::RegisterMotionComponents();
        engine::World::Clear();
        for (int i = 0; i < kCount; ++i) {
            objects.push_back(engine::GameObject::Create("obj"));
            leaders.push_back(engine::GameObject::Create("leader"));
            leaders.back()->transform()->SetLocalPosition({float(i % 17), 1, 2});
        }
    }
    // This body runs before the members are destroyed, so World is cleared while the shared
    // pointers still hold the objects.
    ~Objects() { engine::World::Clear(); }
    // Radii run from 1 to 5 and repeat (i = 7 gives 3), and both path benchmarks use them, so
    // object i has the same radius in each.
    static float RadiusOf(int i) { return 1.0f + float(i % 5); }
};

void BM_CircularMotion(benchmark::State& state) {
    Objects o;
    for (int i = 0; i < kCount; ++i) {
        auto* m = o.objects[size_t(i)]->AddComponent<components::CommonCricularMotion>();
        m->radiusX = m->radiusY = Objects::RadiusOf(i);
        m->moveSpeed = 0.05f;
    }
    engine::World::RunStarts();
    // What the frame does for them: the Update-phase system of the paths.
    for (auto _ : state) components::CommonCricularMotion::UpdateAll();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CircularMotion)->Unit(benchmark::kMicrosecond);

// The direct way: the same twelve-point paths in one array, stepped and written by one loop.
void BM_CircularPlainLoop(benchmark::State& state) {
    Objects o;
    struct Walk {
        engine::Transform* t;
        std::vector<glm::vec3> path;
        int index;
    };
    std::vector<Walk> walks;
    const float speed = 0.05f;
    for (int i = 0; i < kCount; ++i) {
        Walk w{o.objects[size_t(i)]->transform(), {}, 0};
        for (int k = 0; k < 12; ++k) {
            // The angle falls from 360 degrees at k = 0 to 30 at k = 11, so the points go round
            // clockwise; with radius 1, k = 3 is 270 degrees, about (0, -1).
            float rad = float(30 * (12 - k)) * 3.1415927f / 180.0f;
            w.path.push_back({Objects::RadiusOf(i) * std::cos(rad), Objects::RadiusOf(i) * std::sin(rad), 0});
        }
        walks.push_back(std::move(w));
    }
    for (auto _ : state) {
        for (Walk& w : walks) {
            glm::vec3 pos = w.t->position();
            // Nearer than one step counts as arrived, and the walk heads for the next point in the
            // same frame; index 11 goes back to 0.
            if (glm::distance(pos, w.path[size_t(w.index)]) < speed) w.index = (w.index + 1) % 12;
            glm::vec3 d = w.path[size_t(w.index)] - pos;
            float len = glm::length(d);
            // A last short step lands on the point itself, so the walk can't overshoot. That case
            // also takes in len 0, which would otherwise be a division by zero.
            w.t->SetPosition(len <= speed ? w.path[size_t(w.index)] : pos + d / len * speed);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CircularPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_FollowObject(benchmark::State& state) {
    Objects o;
    for (int i = 0; i < kCount; ++i)
        o.objects[size_t(i)]->AddComponent<components::CommonFollowObject>()->followAtTarget =
            engine::Share(o.leaders[size_t(i)]->transform());
    engine::World::RunStarts();
    for (auto _ : state) components::CommonFollowObject::LateUpdateAll();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FollowObject)->Unit(benchmark::kMicrosecond);

void BM_FollowPlainLoop(benchmark::State& state) {
    Objects o;
    // Raw pointers: the objects are held by o, which is declared first and so outlives this
    // vector.
    std::vector<std::pair<engine::Transform*, engine::Transform*>> pairs;
    for (int i = 0; i < kCount; ++i) pairs.push_back({o.objects[size_t(i)]->transform(), o.leaders[size_t(i)]->transform()});
    for (auto _ : state)
        for (auto& [self, target] : pairs) self->SetLocalPosition(target->localPosition());
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FollowPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
