// The demo's screens as `ecshell demo` draws them: its scripted touches open the components screen
// from the panel, and two screenshots a few frames apart show the flip-book turning, the radar
// chart over its grid with a corner dragged out, the typewriter line typing and the paged list
// turned to its second page.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using engine::RgbaImage;

namespace {

// The pixel at (x, y) of the 1080x1920 screen, from the top left.
const uint8_t* Pixel(const RgbaImage& img, int x, int y) { return img.At(x, img.height - 1 - y); }

void ExpectColour(const RgbaImage& img, int x, int y, int r, int g, int b, const char* what) {
    const uint8_t* p = Pixel(img, x, y);
    EXPECT_NEAR(p[0], r, 10) << what;
    EXPECT_NEAR(p[1], g, 10) << what;
    EXPECT_NEAR(p[2], b, 10) << what;
}

// Pixels of the rectangle (from the top left) that are nearly white.
int WhitePixels(const RgbaImage& img, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* p = Pixel(img, x, y);
            n += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    return n;
}

int DifferingPixels(const RgbaImage& a, const RgbaImage& b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t *p = Pixel(a, x, y), *q = Pixel(b, x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
        }
    return n;
}

}  // namespace

TEST(EcshellDemoScreens, TheComponentsScreenShowsItsFourComponents) {
    testing_support::TempDir tmp;
    // The boot takes some 40 frames; the components screen is up from about frame 150 to the end
    // (about frame 280). Mesa draws on the calling thread (no rasterizer threads at exit).
    const fs::path a = tmp.path() / "a.png", b = tmp.path() / "b.png", out = tmp.path() / "out.txt";
    const std::string command = std::string("LP_NUM_THREADS=0 ") + ECS_ECSHELL_BINARY + " demo --data-dir " +
                                (tmp.path() / "data").string() + " --screenshot 230:" + a.string() +
                                " --screenshot 236:" + b.string() + " >" + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = testing_support::TempDir::Read(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    for (const char* line : {"ui_demo: opening the components screen",
                             "showcase_demo: flip-book, radar chart, typewriter and paged list ready",
                             "showcase_demo: the paged list has 4 pages", "showcase_demo: page 2",
                             "showcase_demo: the typewriter line is typed out"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    RgbaImage first, second;
    std::string error;
    ASSERT_TRUE(RgbaImage::DecodeFile(a.string(), &first, &error)) << error << "\n" << log;
    ASSERT_TRUE(RgbaImage::DecodeFile(b.string(), &second, &error)) << error;
    ASSERT_EQ(first.width, 1080);
    ASSERT_EQ(first.height, 1920);
    for (const RgbaImage* img : {&first, &second}) {
        // The radar's fill (yellow at three quarters over the grid) near its centre, and the grid
        // alone on the spoke whose value is 0.55, outside the fill.
        ExpectColour(*img, 815, 545, 210, 176, 70, "the radar chart's fill");
        ExpectColour(*img, 671, 506, 77, 92, 128, "the radar chart's grid");
        // The lower right corner (0.4) was dragged out to about 0.8: the fill reaches past 0.6.
        ExpectColour(*img, 867, 636, 210, 176, 70, "the radar chart's dragged corner");
        // The second page's card fills the paged list's view (snapped there after the drag).
        ExpectColour(*img, 240, 1330, 77, 140, 115, "the paged list's second page");
        ExpectColour(*img, 930, 1630, 77, 140, 115, "the paged list's second page");
    }
    // The typewriter has typed part of its line or all of it, never less in the later frame.
    const int typed = WhitePixels(first, 80, 890, 920, 200);
    EXPECT_GT(typed, 500);
    EXPECT_GE(WhitePixels(second, 80, 890, 920, 200), typed);
    // The flip-book shows another frame six frames later (0.08 s a frame); the radar stays.
    EXPECT_GT(DifferingPixels(first, second, 155, 405, 240, 240), 200);
    EXPECT_EQ(DifferingPixels(first, second, 585, 300, 440, 440), 0);
}
