#pragma once
// Sprite: a rectangle of a texture. Stored as JSON {"texture": "<texture asset name>",
// "rect": [x, y, w, h], "pivot": [px, py], "pixelsPerUnit": 100, "border": [left, bottom, right,
// top]}, packed from .sprite files as they
// are. A texture asset loaded as a sprite gives a sprite of the whole texture.
#include <memory>
#include <string>

#include <glm/common.hpp>
#include <glm/vec4.hpp>

#include "engine/app/application.h"  // Rect
#include "engine/assets/asset_kinds.h"
#include "engine/assets/texture2d.h"

namespace engine {

class Sprite : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Sprite;
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot = {0.5f, 0.5f},
           float pixelsPerUnit = 100.0f)
        : Asset(std::move(name)),
          texture_(std::move(texture)),
          rect_(rect),
          pivot_(pivot),
          pixelsPerUnit_(pixelsPerUnit) {}
    AssetKind kind() const override { return kKind; }
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    const Rect& rect() const { return rect_; }
    const Vec2& pivot() const { return pivot_; }  // normalized, (0.5, 0.5) is the centre
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // Nine-slice borders in pixels: left, bottom, right, top (negative values count as 0).
    const glm::vec4& border() const { return border_; }
    void SetBorder(glm::vec4 b) { border_ = glm::max(b, glm::vec4(0.0f)); }
    // Whether r lies inside the texture.
    static bool RectInside(const Rect& r, const Texture2D& texture);

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vec2 pivot_;
    float pixelsPerUnit_;
    glm::vec4 border_{0.0f};
};

}  // namespace engine
