/*
 * Compares a rendered image with a stored PNG, and sets up the headless context on which such
 * images are drawn. A test calls UseHeadlessScreen, draws, takes the pixels with ReadScreen and
 * hands them to MatchesPicture. The current context and the render device are shared by callers,
 * so they carry over from one test to the next until ReleaseHeadlessScreen drops them.
 */
#include "picture_test.h"

#include <cstdlib>
#include <filesystem>

#include "engine/app/application.h"
#include "engine/host/gl_context.h"
#include "engine/host/headless_host.h"
#include "engine/render/device.h"

namespace testing_support {

namespace {
std::string SourceDir() {
    const char* s = std::getenv("ECS_SOURCE_DIR");
    return s ? s : ".";
}

// Strips the last extension before adding the suffix, so "pictures/sprite.png" with ".diff.png"
// becomes "pictures/sprite.diff.png" in the same folder.
std::string Sibling(const std::filesystem::path& ref, const char* suffix) {
    std::filesystem::path p = ref;
    p.replace_extension();
    return p.string() + suffix;
}
}  // namespace

::testing::AssertionResult MatchesPicture(const engine::RgbaImage& actual, const std::string& reference, int tolerance) {
    const std::filesystem::path ref = std::filesystem::path(SourceDir()) / reference;
    const std::string actualPath = Sibling(ref, ".actual.png");
    const std::string diffPath = Sibling(ref, ".diff.png");
    std::string error;
    if (!std::filesystem::exists(ref)) {
        // Reached only when the reference is missing, so the variable never overwrites an existing
        // picture; delete the old file first to regenerate it. Only the exact value "1" counts.
        const char* update = std::getenv("ECS_UPDATE_PICTURES");
        if (update && std::string(update) == "1") {
            if (!engine::FrameCapture::WritePng(actual, ref.string(), &error))
                return ::testing::AssertionFailure() << "cannot write the reference " << ref << ": " << error;
            return ::testing::AssertionSuccess() << "wrote the reference " << ref;
        }
        engine::FrameCapture::WritePng(actual, actualPath, nullptr);
        return ::testing::AssertionFailure() << "no reference picture " << ref << " (actual image written to "
                                             << actualPath << "; ECS_UPDATE_PICTURES=1 writes the reference)";
    }
    engine::RgbaImage expected;
    if (!engine::RgbaImage::DecodeFile(ref.string(), &expected, &error))
        return ::testing::AssertionFailure() << "cannot read the reference: " << error;
    if (expected.width != actual.width || expected.height != actual.height) {
        engine::FrameCapture::WritePng(actual, actualPath, nullptr);
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " differs from the reference's "
                                             << expected.width << "x" << expected.height << " (" << ref
                                             << "); actual image: " << actualPath;
    }
    // Starts from the reference, so matching pixels need only dimming. The size check above lets
    // one index serve both images.
    engine::RgbaImage diff = expected;
    int bad = 0, worst = 0;
    for (size_t i = 0; i + 3 < actual.pixels.size(); i += 4) {
        int d = 0;
        // The largest channel difference decides, not the sum: at tolerance 6, differences of 6,
        // 6, 6, 6 pass while 7, 0, 0, 0 fail.
        for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(actual.pixels[i + c]) - int(expected.pixels[i + c])));
        worst = std::max(worst, d);
        if (d > tolerance) {
            ++bad;
            diff.pixels[i] = 255;
            diff.pixels[i + 1] = diff.pixels[i + 2] = 0;
            diff.pixels[i + 3] = 255;
        } else {
            // Alpha is left out of the dimming and set opaque, so a colour value of 200 shows as
            // 50 even where the reference is transparent.
            for (size_t c = 0; c < 3; ++c) diff.pixels[i + c] = uint8_t(diff.pixels[i + c] / 4);
            diff.pixels[i + 3] = 255;
        }
    }
    if (bad == 0) {
        // Clears what an earlier failed run left behind; removing a file that does not exist is
        // not an error.
        std::filesystem::remove(actualPath);
        std::filesystem::remove(diffPath);
        return ::testing::AssertionSuccess();
    }
    engine::FrameCapture::WritePng(actual, actualPath, nullptr);
    engine::FrameCapture::WritePng(diff, diffPath, nullptr);
    return ::testing::AssertionFailure() << bad << " pixels differ from " << ref << " by more than " << tolerance
                                         << " (worst " << worst << "); actual: " << actualPath << ", difference: " << diffPath;
}

bool UseHeadlessScreen(int width, int height, std::string* why) {
    // Small test pictures draw on the calling thread: no rasterizer threads for the leak checker to
    // stop at exit (its tracer has crashed on them under load).
    setenv("LP_NUM_THREADS", "0", 0);
    // The resolution is set before the context is tried, so it stays changed even when the
    // function returns false.
    engine::Screen::SetResolution(width, height);
    // An existing headless context is resized and reused; with no context, or one of another kind,
    // a new one is requested below.
    if (auto* ctx = engine::host::CurrentContext(); ctx && ctx->Kind() == "headless")
        return ctx->Resize(width, height, why);
    return engine::host::UseHeadlessContext(width, height, why);
}

void ReleaseHeadlessScreen() {
    // The device goes first, while the context is still current.
    engine::render::Device::Forget();
    engine::host::SetCurrentContext(nullptr);
}

engine::RgbaImage ReadScreen() {
    engine::RgbaImage img;
    std::string error;
    // ADD_FAILURE does not end the test, which lets this function still return a value.
    if (!engine::FrameCapture::ReadScreen(&img, &error)) ADD_FAILURE() << "cannot read the screen: " << error;
    return img;
}

}  // namespace testing_support
