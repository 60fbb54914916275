#pragma once
// Nine-patch geometry of a sprite over a rectangle, shared by UI images and sprite renderers.
//
// Sliced: the corners keep their size, the edges stretch along their length, the centre stretches.
// Tiled: the corners keep their size, the edges repeat along their length at the tile's size, the
// centre repeats both ways; tiles start at the inner rectangle's bottom left and the last row and
// column are cut (their uvs with them). Borders wider than the rectangle shrink together. A tile of
// no size stretches along that axis; more than `maxQuads` pieces make the tile larger to fit.
#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/transform.h"

namespace engine {

struct NinePatch {
    RectF rect;                 // where to draw (local units)
    glm::vec4 border{0.0f};     // left, bottom, right, top in local units
    glm::vec2 uv0{0.0f}, uv1{1.0f};  // the sprite's uv rectangle
    glm::vec4 uvBorder{0.0f};   // the borders as uv distances (left, bottom, right, top)
    bool tiled = false;
    glm::vec2 tile{0.0f};       // tiled: the size of one repeat of the centre (local units)
    bool fillCenter = true;
    int maxQuads = 16000;
};

// Calls quad(x0, y0, x1, y1, uv0, uv1) for every piece, bottom row first.
using PatchQuad = std::function<void(float x0, float y0, float x1, float y1, glm::vec2 uv0, glm::vec2 uv1)>;
void BuildNinePatch(const NinePatch& p, const PatchQuad& quad);

}  // namespace engine
