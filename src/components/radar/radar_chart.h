#pragma once
// RadarChart: a UI image whose mesh is a filled radar polygon: corner i of n lies on a spoke at
// pi/2 + i * 2pi/n, at _radarPointRadio[i] of the radius 220. Each corner is a child object
// "Handler<i>" with an image and a RadarChartHandler that the player can drag; the fill follows the
// corners' local positions (the mesh is rebuilt every frame).
//
// Clear() takes the corners out of the chart at once (detached, then destroyed at the end of the
// frame, so a corner inside its own drag event is never freed under it). The mesh is empty while
// there are fewer corners than ratios. A drag on a corner with a zero or non-finite world scale is
// ignored.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/events/event_system.h"
#include "engine/ui/graphic.h"

namespace components {

class RadarChartHandler : public engine::Behaviour, public engine::IDragHandler {
public:
    engine::Image* image();
    engine::RectTransform* rect();
    void SetParent(engine::Transform* parent);
    void ChangeSprite(const std::string& spriteName);
    void ChangeColor(float r, float g, float b, float a);
    void SetSize(glm::vec2 size);
    void SetScale(float scale);
    void SetPosition(glm::vec2 anchoredPosition);
    void OnDrag(engine::PointerEventData& e) override;
};

class RadarChart : public engine::Image {
public:
    static constexpr float kRadius = 220;

    std::vector<float> _radarPointRadio;
    std::vector<glm::vec2> _points;
    std::vector<std::weak_ptr<engine::Object>> _handlers;  // RadarChartHandler, by corner
    glm::vec2 _pointSize{10, 10};
    std::string _pointSprite;  // sprite name
    glm::vec4 _pointColor{1, 1, 1, 0};
    int _pointCount = 0;

    // Sets ratios 0..4; a list shorter than five takes only the values it has room for (logged).
    void ChangeVertsTemplete(float n1, float n2, float n3, float n4, float n5);
    void InitRadar();
    void Clear();
    void InitPoint();
    void InitHandlers();
    RadarChartHandler* Handler(size_t i) const;

    void OnPopulateMesh(engine::VertexHelper& vh) override;
    void Update() override { SetVerticesDirty(); }
};

}  // namespace components
