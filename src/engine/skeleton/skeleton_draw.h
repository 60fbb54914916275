#pragma once
// Skeleton geometry for drawing: the current attachments in draw order (region quads and meshes),
// posed by their bones, coloured skeleton x slot x attachment, in runs that share an atlas page and
// a blend mode (one draw each).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/device.h"
#include "engine/skeleton/skeleton.h"

namespace engine::skel {

struct DrawRun {
    int page = 0;
    bool additive = false;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;  // indices from firstVertex
};

class SkeletonGeometry {
public:
    // Why an attachment is left out (said once per attachment by the caller).
    using BadAttachment = std::function<void(int slot, const Attachment& a, const std::string& why)>;
    // pageSize(page): the page texture's size in pixels, or (0, 0) when the page has no texture.
    // Positions are skeleton space times `scale`.
    void Build(Skeleton& skeleton, const std::function<glm::vec2(int page)>& pageSize, float scale,
               const BadAttachment& bad);

    std::vector<render::Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<DrawRun> runs;
};

}  // namespace engine::skel
