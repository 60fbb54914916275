// 10 000 tweens of transform positions updated per frame, against a plain loop evaluating the same
// curves (the same ease codes, durations and yoyo loops) and writing the same positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/tween/shortcuts.h"
#include "engine/tween/tween.h"

namespace {

// Both benchmarks use this count and the same step, so their items per second compare directly.
// The step is a constant 1/60 s rather than measured time, so the curves advance equally far per
// iteration on any machine.
constexpr int kCount = 10000;
constexpr float kDt = 1.0f / 60;
namespace tw = engine::tween;

// Both benchmarks build this first, so each starts from an empty world and no tweens left by the
// other. The vector holds a reference to every object, which keeps the raw Transform pointers used
// below valid while it lives.
struct Objects {
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    Objects() {
        engine::RegisterCoreComponents();
        engine::World::Clear();
        tw::Tweens::Reset();
        for (int i = 0; i < kCount; ++i) objects.push_back(engine::GameObject::Create("obj"));
    }
    ~Objects() {
        // Tweens are dropped while their target transforms still exist; the objects themselves are
        // released only after this body has run.
        tw::Tweens::Reset();
        engine::World::Clear();
    }
    // Cycles through codes 1 to kLastEaseCode and skips 0: i = kLastEaseCode - 1 gives the last
    // code, and the next i wraps to 1.
    static tw::Ease EaseOf(int i) { return static_cast<tw::Ease>(1 + i % tw::kLastEaseCode); }
    // Seven durations from 0.5 to 2 s: i = 6 gives 0.5 + 6 * 0.25 = 2, and i = 7 is back at 0.5.
    static float DurationOf(int i) { return 0.5f + static_cast<float>(i % 7) * 0.25f; }
    static glm::vec3 EndOf(int i) { return {static_cast<float>(i % 13), 1, 2}; }
};

void BM_Tweens(benchmark::State& state) {
    Objects o;
    for (int i = 0; i < kCount; ++i)
        tw::DOLocalMove(o.objects[i]->transform(), Objects::EndOf(i), Objects::DurationOf(i))
            .SetEase(Objects::EaseOf(i))
            .SetLoops(-1, tw::LoopType::Yoyo);
    for (auto _ : state) tw::Tweens::Update(kDt, kDt);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Tweens)->Unit(benchmark::kMicrosecond);

// The direct way: one record per moving object, the curve evaluated and the position written.
void BM_PlainLoop(benchmark::State& state) {
    Objects o;
    struct Move {
        engine::Transform* t;
        glm::vec3 start, change;
        float duration, position;
        int loop;
        tw::Ease ease;
    };
    std::vector<Move> moves;
    for (int i = 0; i < kCount; ++i) {
        engine::Transform* t = o.objects[i]->transform();
        moves.push_back({t, t->localPosition(), Objects::EndOf(i) - t->localPosition(), Objects::DurationOf(i), 0, 0,
                         Objects::EaseOf(i)});
    }
    for (auto _ : state) {
        for (Move& m : moves) {
            m.position += kDt;
            // The overshoot is carried into the next pass instead of being reset to 0, so timing
            // does not drift: position 0.51 with duration 0.5 becomes 0.01.
            while (m.position >= m.duration) {
                m.position -= m.duration;
                ++m.loop;
            }
            float f = m.position / m.duration;
            // Odd passes run backwards for the yoyo. The fraction is mirrored before easing, so
            // 0.25 of the way back evaluates the curve at 0.75.
            if (m.loop & 1) f = 1 - f;
            m.t->SetLocalPosition(m.start + m.change * tw::Evaluate(m.ease, f));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
