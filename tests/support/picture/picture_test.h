#pragma once
// Picture tests: compare a rendered image with a reference PNG kept in the repository.
//
//   auto shot = testing_support::RenderScene(64, 64);       // the frame as drawn (headless)
//   EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/engine/render/pictures/sprite.png"));
//
// The reference path is relative to the source folder (ECS_SOURCE_DIR). Each channel of each pixel
// may differ by at most `tolerance` (0-255). On a mismatch the test writes <name>.actual.png and
// <name>.diff.png (red where pixels differ, the reference dimmed elsewhere) beside the reference
// and names both in the failure. A missing reference fails the same way (the actual image is
// written) unless ECS_UPDATE_PICTURES=1, which writes the reference: look at it before committing.
//
// HeadlessScreen makes the headless host current for a test (skipped, with the reason, when the
// machine has no OpenGL ES driver).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/render/capture.h"

namespace testing_support {

inline constexpr int kPictureTolerance = 6;

::testing::AssertionResult MatchesPicture(const engine::RgbaImage& actual, const std::string& reference,
                                          int tolerance = kPictureTolerance);

// Sets the screen to width x height and makes a headless context current; false (with *why) when
// no context can be made. The context is kept until ReleaseHeadlessScreen (or the next call).
bool UseHeadlessScreen(int width, int height, std::string* why);
void ReleaseHeadlessScreen();
// The screen as last drawn (an empty image, and a test failure, when it cannot be read).
engine::RgbaImage ReadScreen();

// The RGBA of a pixel from the bottom left.
inline std::array<int, 4> Pixel(const engine::RgbaImage& img, int x, int y) {
    const uint8_t* p = img.At(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// GTEST_SKIP when there is no OpenGL ES driver; use at the start of a test body or SetUp.
#define ECS_REQUIRE_HEADLESS_SCREEN(w, h)                                         \
    do {                                                                          \
        std::string ecs_why_;                                                     \
        if (!::testing_support::UseHeadlessScreen((w), (h), &ecs_why_))           \
            GTEST_SKIP() << "no OpenGL ES device for picture tests: " << ecs_why_; \
    } while (0)

}  // namespace testing_support
