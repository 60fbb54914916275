#include "engine/skinning/skinned_mesh_renderer.h"

#include <cmath>

#include <glm/mat4x4.hpp>

#include "engine/core/field_codecs.h"
#include "engine/core/transform.h"

namespace engine {

void SkinnedMeshRenderer::RecalculateBindPoses() {
    const glm::mat4 self = transform() ? transform()->localToWorldMatrix() : glm::mat4(1.0f);
    bindposes.clear();
    for (const auto& w : bones) {
        auto b = w.lock();
        bindposes.push_back(IsAlive(b) ? b->worldToLocalMatrix() * self : glm::mat4(1.0f));
    }
}

bool SkinnedMeshRenderer::BakeMesh(std::vector<glm::vec3>& out, std::string* error) const {
    out.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!sharedMesh) return fail("no mesh");
    const auto& verts = sharedMesh->vertices();
    if (boneWeights.size() != verts.size())
        return fail("the mesh has " + std::to_string(verts.size()) + " vertices but " +
                    std::to_string(boneWeights.size()) + " bone weights");
    if (bindposes.size() != bones.size())
        return fail(std::to_string(bones.size()) + " bones but " + std::to_string(bindposes.size()) + " bind poses");
    const glm::mat4 toLocal = transform() ? transform()->worldToLocalMatrix() : glm::mat4(1.0f);
    std::vector<glm::mat4> skin(bones.size());
    std::vector<bool> usable(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        auto b = bones[i].lock();
        usable[i] = IsAlive(b);
        if (usable[i]) skin[i] = toLocal * b->localToWorldMatrix() * bindposes[i];
    }
    out.reserve(verts.size());
    for (size_t v = 0; v < verts.size(); ++v) {
        const BoneWeight& bw = boneWeights[v];
        glm::vec3 sum(0.0f);
        float total = 0;
        for (int k = 0; k < 4; ++k) {
            const int bi = bw.boneIndex[size_t(k)];
            const float w = bw.weight[size_t(k)];
            if (!(w > 0) || !std::isfinite(w) || bi < 0 || size_t(bi) >= bones.size() || !usable[size_t(bi)]) continue;
            sum += w * glm::vec3(skin[size_t(bi)] * glm::vec4(verts[v], 1.0f));
            total += w;
        }
        out.push_back(total > 0 ? sum / total : verts[v]);
    }
    return true;
}

bool SkinnedMeshRenderer::BakeMesh(Mesh& out, std::string* error) const {
    std::vector<glm::vec3> v;
    if (!BakeMesh(v, error)) return false;
    out.SetVertices(std::move(v));
    return out.SetTriangles(sharedMesh->triangles(), error);
}

void RegisterSkinningComponents() {
    TypeRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .Field("sharedMesh", &SkinnedMeshRenderer::sharedMesh)
        .Field("bones", &SkinnedMeshRenderer::bones)
        .Field("rootBone", &SkinnedMeshRenderer::rootBone);
}

}  // namespace engine
