#include <gtest/gtest.h>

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
    auto wp = chart->transform()->position();
    EXPECT_TRUE(testing_support::MatchesPicture(testing_support::ReadScreen(),
                                                "tests/components/radar_pictures/pictures/radar.png"));
    testing_support::ReleaseHeadlessScreen();
}

}  // namespace
