#pragma once
// The engine's one random number generator (xorshift128), shared by everything that draws numbers,
// so that a test or a script fixes every draw with InitState(seed).
//   value              a float in [0, 1] (both ends included)
//   Range(min, max)    floats: in [min, max] (the bounds may come in either order);
//                      integers: in [min, max), max excluded; with max < min in (max, min];
//                      with max == min, min.
// Until InitState is called the state comes from the clock. Main thread only.
#include <cstdint>

namespace engine {

class Random {
public:
    static void InitState(int seed);
    static float value();
    static float Range(float min, float max);
    static int Range(int min, int max);
    // The next raw 32 bits.
    static uint32_t NextUInt();

    struct State {
        uint32_t s0, s1, s2, s3;
    };
    static State state();
    static void SetState(const State& state);
};

}  // namespace engine
