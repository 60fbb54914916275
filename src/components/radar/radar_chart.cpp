/*
 * Builds a ring of draggable corner objects around the chart's centre and fills the shape they
 * span. InitRadar clears the old state, computes one full-radius point per ratio, then creates a
 * corner at each point scaled by its ratio. After that, drawing takes positions from the corners
 * and only the count from _radarPointRadio. New values from ChangeVertsTemplete therefore show
 * only once the corners are built again.
 */
#include "components/radar/radar_chart.h"

#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/log/log.h"

namespace components {

// ---- RadarChartHandler

engine::Image* RadarChartHandler::image() { return gameObject()->GetComponent<engine::Image>(); }
// Null when the object's transform is not a RectTransform, so callers test the result.
engine::RectTransform* RadarChartHandler::rect() { return dynamic_cast<engine::RectTransform*>(transform()); }

void RadarChartHandler::SetParent(engine::Transform* parent) { transform()->SetParent(parent, false); }

// An empty name keeps the current sprite.
void RadarChartHandler::ChangeSprite(const std::string& spriteName) {
    if (engine::Image* i = image(); i && !spriteName.empty()) i->SetSpriteByName(spriteName);
}

// The colour is written straight to the field, so the mesh update has to be requested separately.
void RadarChartHandler::ChangeColor(float r, float g, float b, float a) {
    if (engine::Image* i = image()) {
        i->color = {r, g, b, a};
        i->SetVerticesDirty();
    }
}

void RadarChartHandler::SetSize(glm::vec2 size) {
    if (engine::RectTransform* r = rect()) r->SetSizeDelta(size);
}

void RadarChartHandler::SetScale(float scale) { transform()->SetLocalScale(glm::vec3(scale)); }

void RadarChartHandler::SetPosition(glm::vec2 p) {
    if (engine::RectTransform* r = rect()) r->SetAnchoredPosition(p);
}

void RadarChartHandler::OnDrag(engine::PointerEventData& e) {
    engine::RectTransform* r = rect();
    if (!r) return;
    const float sx = transform()->lossyScale().x;
    if (sx == 0 || !std::isfinite(sx)) return;  // no sound position from a zero scale
    // Converts the drag delta to local units, with the x scale standing for both axes: a delta of
    // (30, -12) at scale 1.5 moves the corner by (20, -8).
    const glm::vec2 p = r->anchoredPosition() + e.delta / sx;
    // A tiny scale can still overflow the division. An infinite or NaN position must not be
    // stored, because the next drag starts from the stored one.
    if (std::isfinite(p.x) && std::isfinite(p.y)) r->SetAnchoredPosition(p);
}

// ---- RadarChart

void RadarChart::ChangeVertsTemplete(float n1, float n2, float n3, float n4, float n5) {
    const float v[5] = {n1, n2, n3, n4, n5};
    if (_radarPointRadio.size() < 5)
        engine::Log::Warning("RadarChart on " + gameObject()->name() + ": " + std::to_string(_radarPointRadio.size()) +
                             " ratios, fewer than the five given; the rest are dropped");
    // Never resizes the list: with three ratios n4 and n5 are dropped, with six the last keeps its
    // value.
    for (size_t i = 0; i < 5 && i < _radarPointRadio.size(); ++i) _radarPointRadio[i] = v[i];
}

// Clear has to come first because the other two steps append to their lists, and InitHandlers
// needs the points from InitPoint.
void RadarChart::InitRadar() {
    Clear();
    InitPoint();
    InitHandlers();
}

void RadarChart::Clear() {
    _points.clear();
    _handlers.clear();
    // Out of the chart now; freed at the end of the frame (a corner may be inside its own event).
    std::vector<engine::Transform*> children = transform()->children();
    // Walks a copy, since detaching a child changes the transform's own list. Every child goes,
    // including ones InitHandlers did not create.
    for (engine::Transform* c : children) {
        engine::GameObject* go = c->gameObject();
        c->SetParent(nullptr, false);
        engine::Object::Destroy(go);
    }
}

void RadarChart::InitPoint() {
    const size_t n = _radarPointRadio.size();
    const float pi = 3.14159265f;
    for (size_t i = 0; i < n; ++i) {
        // Counterclockwise from the top. For n = 5 the angles are 90, 162, 234, 306 and 378
        // degrees, so point 0 is about (0, 220) and point 1 about (-209, 68).
        const float a = pi / 2 + float(i) * 2 * pi / float(n);
        _points.push_back({std::cos(a) * kRadius, std::sin(a) * kRadius});
    }
}

// Null for an index past the end, a freed or destroyed corner, or an object of another type. The
// raw pointer carries no ownership, so look it up again rather than store it.
RadarChartHandler* RadarChart::Handler(size_t i) const {
    if (i >= _handlers.size()) return nullptr;
    auto p = _handlers[i].lock();
    auto* h = dynamic_cast<RadarChartHandler*>(p.get());
    return engine::IsAlive(h) ? h : nullptr;
}

void RadarChart::InitHandlers() {
    for (size_t i = 0; i < _points.size() && i < _radarPointRadio.size(); ++i) {
        auto go = engine::GameObject::Create("Handler" + std::to_string(i), true);
        // Added before ChangeSprite and ChangeColor run, as both do nothing without an image.
        go->AddComponent<engine::Image>();
        auto* h = go->AddComponent<RadarChartHandler>();
        h->SetParent(transform());
        h->ChangeSprite(_pointSprite);
        h->ChangeColor(_pointColor.r, _pointColor.g, _pointColor.b, _pointColor.a);
        h->SetSize(_pointSize);
        h->SetScale(1);
        // A ratio of 0.5 on the top spoke turns (0, 220) into (0, 110). Ratios are not clamped, so
        // one above 1 lies outside the radius.
        h->SetPosition(_points[i] * _radarPointRadio[i]);
        // Stored as a weak reference to the base type; Handler casts it back.
        _handlers.push_back(engine::Share<engine::Object>(h));
    }
}

void RadarChart::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    const size_t n = _radarPointRadio.size();
    if (n == 0) return;
    std::vector<glm::vec3> corners;
    for (size_t i = 0; i < n; ++i) {
        RadarChartHandler* h = Handler(i);
        if (!h) return;  // fewer corners than ratios: nothing drawn
        corners.push_back(h->transform()->localPosition());
    }
    const glm::vec4 c = color * tint;
    vh.AddVert(glm::vec3(0.0f), c, glm::vec2(0.0f));
    for (const auto& p : corners) vh.AddVert(glm::vec3(p.x, p.y, 0), c, glm::vec2(0.0f));
    const int count = int(n);
    // Vertex 0 is the centre and corner i is vertex i + 1. For n = 5 this loop adds (0,2,1),
    // (0,3,2), (0,4,3) and (0,5,4).
    for (int k = 1; k < count; ++k) vh.AddTriangle(0, k + 1, k);
    vh.AddTriangle(0, count, 1);
}

}  // namespace components
