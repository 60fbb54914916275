/*
 * Evaluates colour gradients, finds the box around CPU-built triangles and turns such triangles
 * into one sortable item of a camera's draw list. AddWorldGeometry takes the item's distance from
 * the centre that Bounds finds.
 */
#include "engine/effects/geometry.h"

#include <glm/common.hpp>

#include "engine/render/renderer.h"
#include "engine/render/shader.h"

namespace engine {

glm::vec4 ColorGradient::Evaluate(float t) const {
    if (keys.empty()) return glm::vec4(1.0f);
    if (t <= keys.front().time) return keys.front().color;
    // Keys must be in ascending time. With keys at 0 and 0.5, t = 0.125 mixes a quarter of the
    // second colour into the first. Of two keys at the same time, the earlier one gives the colour
    // at exactly that time.
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key& a = keys[i - 1];
        const Key& b = keys[i];
        if (t <= b.time) {
            const float span = b.time - a.time;
            return span > 0 ? glm::mix(a.color, b.color, (t - a.time) / span) : b.color;
        }
    }
    return keys.back().color;
}

bool DrawGeometry::Bounds(glm::vec3* center, glm::vec3* extents) const {
    if (positions.empty()) return false;
    glm::vec3 lo = positions.front(), hi = lo;
    for (const auto& p : positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    *center = (lo + hi) * 0.5f;
    *extents = (hi - lo) * 0.5f;
    return true;
}

DrawItem* AddWorldGeometry(RenderContext& ctx, const Renderer& renderer, const DrawGeometry& g,
                           const render::DrawState& state) {
    if (g.indices.empty() || ctx.list == nullptr) return nullptr;
    // Keeps its capacity for later calls on the same thread.
    thread_local std::vector<render::Vertex> verts;
    verts.resize(g.positions.size());
    // Colours and uvs are read by position index, so the three arrays must be equally long, as
    // DrawGeometry::Add keeps them.
    for (size_t i = 0; i < g.positions.size(); ++i) verts[i] = {g.positions[i], g.colors[i], g.uvs[i]};
    DrawItem& item = ctx.list->Add(state, verts, g.indices);
    const int shaderQueue = state.shader ? state.shader->renderQueue() : 3000;
    // A negative material queue means unset: the shader's applies, or 3000 without a shader.
    item.queue = state.material && state.material->renderQueue >= 0 ? state.material->renderQueue : shaderQueue;
    item.sortingLayer = renderer.sortingLayerID();
    item.sortingOrder = renderer.sortingOrder;
    glm::vec3 c, e;
    item.distance = g.Bounds(&c, &e) ? ctx.DistanceOf(c) : 0.0f;
    return &item;
}

}  // namespace engine
