// 1 000 ray casts into 10 000 box colliders: Physics::Raycast (the nearest hit) against a brute-force
// loop that slab-tests every box for every ray and keeps the nearest. Compare BM_Raycast with
// BM_BruteForce (same boxes, same rays, same answers).
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"

namespace {

constexpr int kBoxes = 10000;
constexpr int kRays = 1000;
constexpr float kMaxDistance = 500.0f;

struct Box {
    glm::vec3 min, max;
};

// Each box is stored twice, as a collider in the world and as plain corners in boxes, so both
// sides of the comparison search the same geometry.
struct Scene {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    std::vector<Box> boxes;
    std::vector<engine::Ray> rays;
    Scene() {
        engine::RegisterCoreComponents();
        engine::RegisterPhysicsComponents();
        engine::World::Clear();
        // A fixed seed, so repeated runs of the same build get the same boxes and rays.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> x(-100, 100), y(0, 40), size(0.5f, 3.0f), unit(-1, 1);
        for (int i = 0; i < kBoxes; ++i) {
            auto go = engine::GameObject::Create("box");
            const glm::vec3 p(x(rng), y(rng), x(rng)), s(size(rng), size(rng), size(rng));
            go->transform()->SetPosition(p);
            go->AddComponent<engine::BoxCollider>()->size = s;
            // The collider is centred on its position, so the corners lie half a size away: size 2
            // at x = 10 spans 9 to 11. No rotation is set, which keeps the boxes axis-aligned.
            boxes.push_back({p - s * 0.5f, p + s * 0.5f});
            objects.push_back(std::move(go));
        }
        // From above the field, down and across, as a camera over the ground casts them.
        for (int i = 0; i < kRays; ++i)
            rays.emplace_back(glm::vec3(x(rng), 60.0f, x(rng)), glm::vec3(unit(rng), -1.0f, unit(rng)));
        // Called once all boxes are placed, so this work falls into building the scene and not
        // into the timed loops.
        engine::Physics::SyncTransforms();
    }
    ~Scene() { engine::World::Clear(); }
};

// Built on the first call and shared by the three benchmarks. Each calls it before its loop, so
// construction is not timed.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Narrows the range 0 to maxT by the span in which the ray is between the two planes of each axis;
// an empty range is a miss and leaves t unwritten. An origin inside the box gives 0.
bool Slab(const engine::Ray& r, const Box& b, float maxT, float* t) {
    float t0 = 0.0f, t1 = maxT;
    for (int i = 0; i < 3; ++i) {
        const float inv = 1.0f / r.direction[i];
        float a = (b.min[i] - r.origin[i]) * inv, z = (b.max[i] - r.origin[i]) * inv;
        // A negative direction meets the max plane first. From y = 60 going down at -1, a box from
        // 10 to 12 gives 50 and 48, swapped to 48 and 50.
        if (a > z) std::swap(a, z);
        t0 = std::max(t0, a);
        t1 = std::min(t1, z);
        if (t0 > t1) return false;
    }
    *t = t0;
    return true;
}

void BM_Raycast(benchmark::State& state) {
    Scene& scene = TheScene();
    int hits = 0;
    for (auto _ : state) {
        for (const engine::Ray& ray : scene.rays) {
            engine::RaycastHit hit;
            hits += engine::Physics::Raycast(ray, &hit, kMaxDistance) ? 1 : 0;
            benchmark::DoNotOptimize(hit.distance);
        }
    }
    // Hits per pass over all rays; equal values here and in BM_BruteForce show that both find the
    // same number.
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMillisecond);

// Baseline: every box for every ray.
void BM_BruteForce(benchmark::State& state) {
    Scene& scene = TheScene();
    int hits = 0;
    for (auto _ : state) {
        for (const engine::Ray& ray : scene.rays) {
            float best = std::numeric_limits<float>::infinity();
            int bestIndex = -1;
            for (size_t i = 0; i < scene.boxes.size(); ++i) {
                float t;
                // t is read only after Slab has returned true, since a miss leaves it unset. On a
                // tie the earlier box stays.
                if (Slab(ray, scene.boxes[i], kMaxDistance, &t) && t < best) {
                    best = t;
                    bestIndex = static_cast<int>(i);
                }
            }
            hits += bestIndex >= 0 ? 1 : 0;
            benchmark::DoNotOptimize(best);
        }
    }
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond);

// Counts every box along each ray, not just the nearest, so its hits counter is not comparable
// with the other two.
void BM_RaycastAll(benchmark::State& state) {
    Scene& scene = TheScene();
    size_t hits = 0;
    for (auto _ : state)
        for (const engine::Ray& ray : scene.rays) hits += engine::Physics::RaycastAll(ray, kMaxDistance).size();
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_RaycastAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
