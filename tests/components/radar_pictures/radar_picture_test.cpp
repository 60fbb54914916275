/*
 * Draws a radar chart on a small headless screen, then checks single pixels and finally the whole
 * picture. The scale of 0.1 turns the 220-unit radius into 22 px, so an expected colour follows
 * from a corner's angle and ratio. Types are registered before the template that names them is
 * loaded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "components/radar/radar_chart.h"
#include "components/radar/radar_module.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/scene/resources.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "picture/picture_test.h"

namespace {

// A 64 x 64 screen; the chart at its centre scaled by 0.1 (radius 22 px), ratios 1, 0.5, 1, 0.25, 0.75.
const char* kPanel = R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},"components":[{"type":"Canvas"}],
 "children":[{"name":"Radar","rectTransform":{"sizeDelta":[500,500]},
   "components":[{"type":"RadarChart","fields":{"_radarPointRadio":[1,0.5,1,0.25,0.75],"color":[0.2,0.8,0.3,1],
     "_pointColor":[1,1,1,1],"_pointSize":[30,30]}}]}]})";

TEST(RadarPicture, PolygonAndCorners) {
    components::RadarModule module;
    module.RegisterTypes();
    testing_support::PlayerHarness h;
    ECS_REQUIRE_HEADLESS_SCREEN(64, 64);
    h.Write("resources/Prefabs/Radar.json", kPanel);
    auto panel = engine::Object::Instantiate(engine::Resources::LoadTemplate("Prefabs/Radar").get());
    auto* chart = panel->transform()->Find("Radar")->gameObject()->GetComponent<components::RadarChart>();
    ASSERT_TRUE(chart);
    chart->transform()->SetLocalScale({0.1f, 0.1f, 1});
    chart->InitRadar();
    engine::Canvas::ForceUpdateCanvases();  // what the event system does before its raycasts
    h.Frame();
    h.Frame();
    const engine::RgbaImage shot = testing_support::ReadScreen();
    ASSERT_EQ(shot.width, 64);
    // Along each spoke from the centre (32, 32): filled up to the corner, the corner's white handle
    // on it, nothing beyond (radius 22 px times the ratio).
    const float ratios[] = {1, 0.5f, 1, 0.25f, 0.75f};
    // Corner i lies at 90 + 72 * i degrees, and the modulo wraps i + 1 from 4 to 0. Corner 1 at
    // along 1 is 22 * 0.5 = 11 px out.
    auto corner = [&](int i, float along) {
        const float a = 3.14159265f / 2 + float(i % 5) * 2 * 3.14159265f / 5;
        return glm::vec2(std::cos(a), std::sin(a)) * 22.0f * ratios[i % 5] * along;
    };
    auto at = [&](glm::vec2 p) {
        const uint8_t* c = shot.At(int(std::floor(32 + p.x)), int(std::floor(32 + p.y)));
        return glm::ivec3(c[0], c[1], c[2]);
    };
    auto pixel = [&](float along, int i) { return at(corner(i, along)); };
    const glm::ivec3 fill(51, 204, 77), white(255), black(0);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        // At ratio 0.25 the corner is 5.5 px out and its 0.6 point 3.3 px, too near the 3 px wide
        // handle for a fill check.
        if (ratios[i] >= 0.5f) {
            EXPECT_EQ(pixel(0.6f, i), fill);
        }
        EXPECT_EQ(pixel(1, i), white);
        // This is 4 px past the corner whatever the ratio: 11 * (1 + 4 / 11) = 15 px. The handle
        // reaches little more than 2 px, so the background must show.
        EXPECT_EQ(pixel(1 + 4 / (22 * ratios[i]), i), black);
        // The centre is the origin, so a third of the corners' sum is the triangle's centroid.
        EXPECT_EQ(at((corner(i, 1) + corner(i + 1, 1)) / 3.0f), fill);  // inside the fan's triangle
    }
    EXPECT_EQ(pixel(0.05f, 0), fill);
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/components/radar_pictures/pictures/radar.png"));
    testing_support::ReleaseHeadlessScreen();
}

}  // namespace
