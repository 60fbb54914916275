/*
 * Draws numbers from one shared four-word state, seeded on first use. Each value or Range call
 * consumes one NextUInt, except an integer Range with equal bounds, which consumes none, so the
 * order of calls decides what each caller gets. Passing a saved state() to SetState replays the
 * same draws.
 */
#include "engine/core/random.h"

#include <chrono>

namespace engine {

namespace {

Random::State Seeded(uint32_t seed) {
    // The same expansion of one seed into four words as the engine's InitState.
    Random::State s{};
    s.s0 = seed;
    // Unsigned arithmetic wraps modulo 2^32. The added 1 keeps seed 0 usable: s1 becomes 1, so the
    // state is not all zero.
    s.s1 = s.s0 * 1812433253u + 1u;
    s.s2 = s.s1 * 1812433253u + 1u;
    s.s3 = s.s2 * 1812433253u + 1u;
    return s;
}

Random::State& S() {
    static Random::State state = Seeded(static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() & 0xffffffffu));
    return state;
}

}  // namespace

void Random::InitState(int seed) { S() = Seeded(static_cast<uint32_t>(seed)); }

uint32_t Random::NextUInt() {
    State& s = S();
    uint32_t t = s.s0 ^ (s.s0 << 11);
    s.s0 = s.s1;
    s.s1 = s.s2;
    s.s2 = s.s3;
    s.s3 = s.s3 ^ (s.s3 >> 19) ^ t ^ (t >> 8);
    if ((s.s0 | s.s1 | s.s2 | s.s3) == 0) s.s3 = 1;  // never the all-zero state
    return s.s3;
}

float Random::value() {
    // 23 random bits over 2^23 - 1 steps, so both 0 and 1 can come out.
    return static_cast<float>(NextUInt() & 0x7fffffu) / static_cast<float>(0x7fffffu);
}

float Random::Range(float min, float max) {
    const float t = value();
    return min + (max - min) * t;
}

int Random::Range(int min, int max) {
    if (min == max) return min;
    const int64_t lo = min, hi = max;
    // Computed in 64 bits because the distance can exceed int: INT_MIN to INT_MAX spans
    // 4294967295.
    const uint64_t span = static_cast<uint64_t>(hi > lo ? hi - lo : lo - hi);
    const uint64_t r = NextUInt() % span;
    // With min 5 and max 2 the span is 3, and r of 0, 1 or 2 gives 5, 4 or 3.
    return hi > lo ? static_cast<int>(lo + static_cast<int64_t>(r)) : static_cast<int>(lo - static_cast<int64_t>(r));
}

Random::State Random::state() { return S(); }
void Random::SetState(const State& state) { S() = state; }

}  // namespace engine
