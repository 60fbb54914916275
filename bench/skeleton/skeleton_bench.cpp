// 100 skeletons of 50 bones animated for one frame (state update, apply, world transforms) against
// the bare arithmetic: the same keyed rotations interpolated and the same affine world transforms
// composed over plain arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 50;

// Writes a single chain: b0 is the root, and each later bone names the one before it as parent
// with an x offset of 10. The animation "sway" keys each bone's rotation from 0 at time 0 to 30 at
// time 1. A chain makes every bone depend on all those above it.
std::string ChainJson() {
    std::string bones = R"([{"name": "b0"})", anim;
    for (int i = 1; i < kBones; ++i)
        bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) + R"(", "x": 10})";
    bones += "]";
    for (int i = 0; i < kBones; ++i)
        anim += std::string(i ? ", " : "") + R"({"bone": "b)" + std::to_string(i) +
                R"(", "rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 30}]})";
    return R"({"bones": )" + bones + R"(, "animations": [{"name": "sway", "bones": [)" + anim + "]}]}";
}

void BM_Skeletons100x50(benchmark::State& state) {
    std::string error;
    // Parsed once, before timing; all skeletons and animation states are constructed from this one
    // result.
    auto data = engine::skel::SkeletonData::Parse(ChainJson(), &error);
    std::vector<std::unique_ptr<engine::skel::Skeleton>> skeletons;
    std::vector<std::unique_ptr<engine::skel::AnimationState>> states;
    for (int i = 0; i < kSkeletons; ++i) {
        skeletons.push_back(std::make_unique<engine::skel::Skeleton>(data));
        states.push_back(std::make_unique<engine::skel::AnimationState>(data));
        states.back()->SetAnimation(0, "sway", true);
    }
    for (auto _ : state) {
        for (int i = 0; i < kSkeletons; ++i) {
            states[size_t(i)]->Update(1.0f / 60);
            // The setup pose is restored before Apply so that the animation starts from setup
            // values and not from last frame's pose. World transforms come last because they
            // derive from the pose just applied.
            skeletons[size_t(i)]->SetBonesToSetupPose();
            states[size_t(i)]->Apply(*skeletons[size_t(i)]);
            skeletons[size_t(i)]->UpdateWorldTransform();
        }
        benchmark::DoNotOptimize(skeletons[0]->bones().back().worldX);
    }
    // Counts bones, not skeletons: 100 * 50 = 5000 items per iteration, the same count the bare
    // version reports.
    state.SetItemsProcessed(state.iterations() * kSkeletons * kBones);
}
BENCHMARK(BM_Skeletons100x50);

// The world transform is the 2x2 matrix with rows (a, b) and (c, d) plus the position (wx, wy). A
// negative parent marks the root.
struct BareBone {
    int parent;
    float x, y, rotation, a, b, c, d, wx, wy;
};

void BM_BareTransforms100x50(benchmark::State& state) {
    std::vector<std::vector<BareBone>> all(kSkeletons, std::vector<BareBone>(kBones));
    // Bone i gets parent i - 1, so bone 0 gets -1 and is the root. Parents precede their children
    // in the array, which lets one forward pass compute all transforms.
    for (auto& s : all)
        for (int i = 0; i < kBones; ++i) s[size_t(i)] = {i - 1, i ? 10.0f : 0.0f, 0, 0, 1, 0, 0, 1, 0, 0};
    std::vector<float> times(kSkeletons, 0);
    const float deg = 3.14159265f / 180;
    for (auto _ : state) {
        for (int k = 0; k < kSkeletons; ++k) {
            // Wraps at the one-second length of the animation: 0.99 + 1/60 is about 1.007 and
            // becomes 0.007.
            times[size_t(k)] = std::fmod(times[size_t(k)] + 1.0f / 60, 1.0f);
            // Linear interpolation between the keys 0 and 30, so time 0.5 gives 15 degrees.
            const float rot = 30 * times[size_t(k)];
            for (BareBone& b : all[size_t(k)]) {
                b.rotation = rot;
                const float r = b.rotation * deg, la = std::cos(r), lb = -std::sin(r), lc = std::sin(r), ld = std::cos(r);
                if (b.parent < 0) {
                    b.a = la, b.b = lb, b.c = lc, b.d = ld, b.wx = b.x, b.wy = b.y;
                    continue;
                }
                const BareBone& p = all[size_t(k)][size_t(b.parent)];
                // The parent's matrix applied to the local offset, plus the parent's position.
                // With the root at the origin turned by 15 degrees, an offset of (10, 0) lands at
                // about (9.66, 2.59).
                b.wx = p.a * b.x + p.b * b.y + p.wx;
                b.wy = p.c * b.x + p.d * b.y + p.wy;
                // Parent matrix times local matrix, so rotations add up along the chain: at 15
                // degrees per bone, bone 1 is turned by 30 and bone 2 by 45.
                b.a = p.a * la + p.b * lc, b.b = p.a * lb + p.b * ld;
                b.c = p.c * la + p.d * lc, b.d = p.c * lb + p.d * ld;
            }
        }
        benchmark::DoNotOptimize(all[0].back().wx);
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kBones);
}
BENCHMARK(BM_BareTransforms100x50);

}  // namespace

BENCHMARK_MAIN();
