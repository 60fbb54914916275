#pragma once
// Components other than graphics that draw in their canvas: the canvas walk asks them for
// world-space triangles in parts (each with its texture and shader) at their place in the
// hierarchy, inside the masks and clips around them.
#include <cstdint>
#include <vector>

#include "engine/render/device.h"

namespace engine {

class Shader;
class Texture;

class CanvasGeometry {
public:
    struct Part {
        const Texture* texture = nullptr;
        const Shader* shader = nullptr;  // null: "UI/Default"
        uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;  // indices from firstVertex
    };
    virtual ~CanvasGeometry() = default;
    virtual void PopulateCanvasGeometry(std::vector<render::Vertex>& verts, std::vector<uint32_t>& idx,
                                        std::vector<Part>& parts) = 0;
};

}  // namespace engine
