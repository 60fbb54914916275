/*
 * Checks that a seed fixes the sequence of random draws, and that the float and int forms of Range
 * stay inside their bounds over 2000 rounds.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using engine::Random;

namespace {

TEST(RandomTest, SeedFixesEveryDrawAndRangesHoldTheirBounds) {
    Random::InitState(42);
    std::vector<float> first;
    for (int i = 0; i < 5; ++i) first.push_back(Random::value());
    Random::InitState(42);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::value(), first[i]);
    Random::InitState(43);
    EXPECT_NE(Random::value(), first[0]);

    std::set<int> ints;
    for (int i = 0; i < 2000; ++i) {
        const float v = Random::value();
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
        const float f = Random::Range(-2.0f, 3.0f);
        ASSERT_TRUE(f >= -2.0f && f <= 3.0f);
        const int n = Random::Range(1, 4);  // max excluded
        ASSERT_TRUE(n >= 1 && n < 4);
        ints.insert(n);
        const int r = Random::Range(5, 2);  // reversed: (2, 5]
        ASSERT_TRUE(r > 2 && r <= 5) << r;
    }
    // With 2000 draws over three values, a missing one points to a broken range rather than bad
    // luck, so the set must hold exactly these three.
    EXPECT_EQ(ints, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Random::Range(7, 7), 7);
    EXPECT_EQ(Random::Range(INT32_MIN, INT32_MIN + 1), INT32_MIN);  // no overflow at the ends
}

}  // namespace
