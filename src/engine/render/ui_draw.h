#pragma once
// Canvas drawing (internal to the renderer): walks a root canvas in hierarchy order and adds each
// active graphic's mesh as draw items, in order: images and raw images with "UI/Default", labels
// from the glyph atlas with "UI/Default Font"; a graphic with a material of its own draws with that
// material's shader and properties instead ("_MainTex" still the graphic's texture). A Mask
// writes its graphic into the stencil buffer (increment), its children test against it and it is
// taken out again after them (decrement); RectMask2D clips its children with a scissor rectangle
// (intersected through nesting).
#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/renderer.h"

namespace engine {
class Canvas;
}

namespace engine::render {

class Device;

// toPixels: a world point to target pixels (for scissors).
void CollectCanvas(Canvas& canvas, Device& device, DrawList& list, const std::function<glm::vec2(glm::vec3)>& toPixels);

}  // namespace engine::render
