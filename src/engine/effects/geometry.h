#pragma once
// Triangles built on the CPU by the line, particle and tile renderers, in the space their renderer
// draws them in (world space unless said otherwise): one colour and one texture coordinate per
// vertex, three indices per triangle.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

class Renderer;
struct RenderContext;
struct DrawItem;
namespace render {
struct DrawState;
}

struct DrawGeometry {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec4> colors;
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;

    void Clear() {
        positions.clear();
        colors.clear();
        uvs.clear();
        indices.clear();
    }
    uint32_t Add(const glm::vec3& p, const glm::vec4& c, const glm::vec2& uv) {
        positions.push_back(p);
        colors.push_back(c);
        uvs.push_back(uv);
        return uint32_t(positions.size() - 1);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const { return indices.size() / 3; }
    // The box around the positions (centre, half size); false when there are none.
    bool Bounds(glm::vec3* center, glm::vec3* extents) const;
};

// Adds world-space triangles to a camera's draw list (they batch with neighbours of the same
// state), sorted as the renderer's sorting layer and order say and by the distance of their centre;
// the queue is the material's, else its shader's. Null when there is nothing to add.
DrawItem* AddWorldGeometry(RenderContext& ctx, const Renderer& renderer, const DrawGeometry& geometry,
                           const render::DrawState& state);

// A colour gradient of keys (time 0..1, colour), evaluated linearly between keys and held past the
// first and last; no keys is white.
struct ColorGradient {
    struct Key {
        float time = 0;
        glm::vec4 color{1.0f};
    };
    std::vector<Key> keys;
    glm::vec4 Evaluate(float t) const;
    static ColorGradient TwoColors(const glm::vec4& start, const glm::vec4& end) { return {{{0, start}, {1, end}}}; }
};

}  // namespace engine
