#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "component/component_fixture.h"
#include "components/radar/radar_chart.h"
#include "components/radar/radar_module.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/events/event_system.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"

namespace {

using namespace components;
using engine::GameObject;
using engine::TouchPhase;

// The chart at the screen's centre (540, 960).
const char* kPanel = R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},"components":[{"type":"Canvas"},{"type":"GraphicRaycaster"}],
 "children":[{"name":"Radar","rectTransform":{"sizeDelta":[500,500]},
   "components":[{"type":"RadarChart","fields":{"_radarPointRadio":[1,1,1,1,1],"_pointSize":[40,40],"color":[0,1,0,0.5]}}]}]})";

class RadarTest : public componenttest::ComponentTest<RadarModule> {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        auto tpl = WriteTemplate("Radar", kPanel);
        ASSERT_TRUE(tpl);
        Show(tpl.get());
        chart = Find<RadarChart>("Radar");
        ASSERT_TRUE(chart);
        ASSERT_EQ(Run("r = GameObject.Find('Radar'):GetComponent('RadarChart')"), "");
    }
    const engine::VertexHelper& Mesh() {
        chart->SetVerticesDirty();
        return chart->GetMesh();
    }

    RadarChart* chart = nullptr;
};

TEST_F(RadarTest, RegularPentagonFanAndRatios) {
    EXPECT_EQ(Mesh().currentVertCount(), 0);  // no corners yet
    ASSERT_EQ(Run("r:InitRadar()"), "");
    ASSERT_EQ(chart->transform()->childCount(), 5);
    EXPECT_EQ(chart->transform()->GetChild(3)->gameObject()->name(), "Handler3");
    const auto& m = Mesh();
    ASSERT_EQ(m.currentVertCount(), 6);
    EXPECT_EQ(m.vertices()[0].position, glm::vec3(0.0f));
    EXPECT_NEAR(m.vertices()[1].position.x, 0, 1e-3);  // the first corner at the top
    EXPECT_NEAR(m.vertices()[1].position.y, 220, 1e-3);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(glm::length(glm::vec2(m.vertices()[size_t(i)].position)), 220, 1e-3);
        EXPECT_EQ(m.vertices()[size_t(i)].color, glm::vec4(0, 1, 0, 0.5f));
    }
    EXPECT_NEAR(m.vertices()[2].position.x, 220 * std::cos(3.14159265f / 2 + 2 * 3.14159265f / 5), 1e-3);
    EXPECT_EQ(m.indices(), (std::vector<int>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 5, 4, 0, 5, 1}));

    // New ratios move nothing until InitRadar; a 0 puts its corner at the centre.
    ASSERT_EQ(Run("r:ChangeVertsTemplete(0, 0.5, 1, 1, 1)"), "");
    EXPECT_NEAR(Mesh().vertices()[1].position.y, 220, 1e-3);
    ASSERT_EQ(Run("r:InitRadar()"), "");
    EXPECT_EQ(chart->transform()->childCount(), 5);  // the old corners are gone at once
    EXPECT_NEAR(glm::length(Mesh().vertices()[1].position), 0, 1e-4);
    EXPECT_NEAR(glm::length(Mesh().vertices()[2].position), 110, 1e-3);
    h.Frame();

    // Fewer than five ratios: only those are set; corners removed by others: nothing drawn.
    chart->_radarPointRadio = {0.5f, 0.5f, 0.5f};
    ASSERT_EQ(Run("r:ChangeVertsTemplete(1, 1, 1, 1, 1) r:InitRadar()"), "");
    EXPECT_EQ(chart->_radarPointRadio, (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(Mesh().currentVertCount(), 4);
    engine::Object::DestroyImmediate(chart->transform()->GetChild(2)->gameObject());
    EXPECT_EQ(Mesh().currentVertCount(), 0);
}

// Calls InitRadar from inside a corner's own drag.
class RebuildOnDrag : public engine::Behaviour, public engine::IDragHandler {
public:
    RadarChart* chart = nullptr;
    int drags = 0;
    void OnDrag(engine::PointerEventData&) override {
        if (++drags == 3) chart->InitRadar();
    }
};

TEST_F(RadarTest, DraggedCornersReshapeTheFill) {
    ASSERT_EQ(Run("r:InitRadar()"), "");
    h.Frame();
    // The top corner sits at (540, 960 + 220); drag it 50 px to the right and 30 down.
    h.Touch(0, TouchPhase::Began, {540, 1180});
    h.Frame();
    for (int i = 1; i <= 5; ++i) {
        h.Touch(0, TouchPhase::Moved, {540 + 10.0f * i, 1180 - 6.0f * i});
        h.Frame();
    }
    h.Touch(0, TouchPhase::Ended, {590, 1150});
    h.Frame();
    const auto& v = Mesh().vertices();
    ASSERT_EQ(v.size(), 6u);
    // The drag starts past the 10 px threshold; from then on the corner follows the finger.
    EXPECT_GT(v[1].position.x, 25);
    EXPECT_LE(v[1].position.x, 50.5f);
    EXPECT_LT(v[1].position.y, 220);

    // On a zero scale a drag leaves the corner alone (no NaN).
    chart->transform()->SetLocalScale({0, 0, 1});
    h.Frame();
    engine::PointerEventData e(nullptr);
    e.delta = {5, 5};
    chart->Handler(1)->OnDrag(e);
    glm::vec3 p = chart->Handler(1)->transform()->localPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    chart->transform()->SetLocalScale({1, 1, 1});

    // A rebuild from inside a corner's drag: the corner is taken out, not freed under the event.
    chart->InitRadar();
    h.Frame();
    auto* top = chart->Handler(0);
    auto* rebuild = top->gameObject()->AddComponent<RebuildOnDrag>();
    rebuild->chart = chart;
    h.Touch(0, TouchPhase::Began, {540, 1180});
    h.Frame();
    for (int i = 1; i <= 6; ++i) {
        h.Touch(0, TouchPhase::Moved, {540 + 10.0f * i, 1180});
        h.Frame();
    }
    h.Touch(0, TouchPhase::Ended, {600, 1180});
    h.Frame();
    EXPECT_EQ(chart->transform()->childCount(), 5);
    EXPECT_EQ(Mesh().currentVertCount(), 6);
}

}  // namespace
