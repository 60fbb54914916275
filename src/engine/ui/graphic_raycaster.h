#pragma once
// The raycaster of a canvas: the raycast-target graphics under the pointer.
//
// A graphic is hit when it is enabled and active, raycastTarget is on, the point lies inside its
// rect (its world corners; under a screen-space canvas these are screen pixels) and inside every
// Mask and RectMask2D above it, and Graphic::Raycast agrees. Results carry the canvas's sorting
// order and the graphic's hierarchy order as depth, so the topmost is the one drawn last.
// A nested canvas with a GraphicRaycaster of its own is left to that raycaster. The candidates,
// their screen quads and a grid of 128-pixel screen cells over their bounds are cached until a
// transform, graphic, mask or canvas changes; a raycast then looks at one cell's candidates.
// Under a camera-mode or world-space canvas the corners go through the event camera to the screen
// (graphics behind it are not hit) and results carry the distance along the pointer's ray; such
// raycasters sort with the cameras by depth, then by the canvas's sorting order.
#include <glm/mat4x4.hpp>

#include "engine/events/event_system.h"
#include "engine/ui/graphic.h"

namespace engine {

class GraphicRaycaster : public BaseRaycaster {
public:
    bool ignoreReversedGraphics = true;
    int blockingObjects = 0;
    void Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;
    bool overlay() const override;
    float eventCameraDepth() const override;
    Canvas* canvas() const;

private:
    struct Entry {
        Graphic* graphic;
        glm::vec2 quad[4];
        RectF clip;
        bool clipped;
        int depth;
        int sortingOrder;
    };
    void Rebuild();
    bool ToScreen(const glm::vec3& world, glm::vec2* out) const;
    bool ScreenBounds(const RectTransform* rt, RectF* out) const;
    Camera* camera_ = nullptr;
    glm::mat4 cameraView_{0.0f};
    glm::vec4 cameraRect_{0.0f};
    void Walk(Transform* t, RectF clip, bool clipped, int sortingOrder, int& depth);
    std::vector<Entry> entries_;
    // Bounds of each entry's quad within its clip, one array per edge, and a grid of screen cells
    // listing the entries whose bounds touch each cell (in entry order): a point checks one cell.
    std::vector<float> x0_, y0_, x1_, y1_;
    static constexpr float kCell = 128;
    float gridX_ = 0, gridY_ = 0, cellSize_ = kCell;
    int gridCols_ = 0, gridRows_ = 0;
    std::vector<uint32_t> cellStart_, cellItems_;
    void BuildGrid();
    uint64_t transformVersion_ = 0, structureVersion_ = 0;
};

}  // namespace engine
