/*
 * Skins a mesh on the CPU: BakeMesh blends each vertex by its bones into the renderer's local
 * space, and both bounds and drawing start from that result. RecalculateBindPoses must run while
 * the bones stand in their bind placement, unless bindposes is filled some other way. Render keeps
 * its buffers between frames and puts the baked vertices in the draw list with the object's
 * matrix.
 */
#include "engine/skinning/skinned_mesh_renderer.h"

#include <cmath>

#include <glm/common.hpp>
#include <glm/mat4x4.hpp>

#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/render/shader.h"

namespace engine {

// Writes one matrix per bone, in the order of bones, because BakeMesh pairs the two lists by
// index. A bone that is gone gets an identity matrix to hold its place.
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
    // These checks come before any indexing: the loops below read boneWeights by vertex and
    // bindposes by bone without further tests.
    if (!sharedMesh) return fail("no mesh");
    const auto& verts = sharedMesh->vertices();
    if (boneWeights.size() != verts.size())
        return fail("the mesh has " + std::to_string(verts.size()) + " vertices but " +
                    std::to_string(boneWeights.size()) + " bone weights");
    if (bindposes.size() != bones.size())
        return fail(std::to_string(bones.size()) + " bones but " + std::to_string(bindposes.size()) + " bind poses");
    const glm::mat4 toLocal = transform() ? transform()->worldToLocalMatrix() : glm::mat4(1.0f);
    // One matrix per bone is built up front, so the vertex loop does no matrix products. The entry
    // of an unusable bone is not filled in and must not be read.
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
            // The negated test drops NaN weights as well as zero and negative ones; infinite
            // weights and bad bone indices are skipped too, so one bad influence does not spoil
            // the vertex.
            if (!(w > 0) || !std::isfinite(w) || bi < 0 || size_t(bi) >= bones.size() || !usable[size_t(bi)]) continue;
            sum += w * glm::vec3(skin[size_t(bi)] * glm::vec4(verts[v], 1.0f));
            total += w;
        }
        // Dividing by the weight actually used makes up for skipped influences: weights 0.6 and
        // 0.2 that put x at 1 and 5 give 1.6 / 0.8 = 2.
        out.push_back(total > 0 ? sum / total : verts[v]);
    }
    return true;
}

// When baking fails, the target mesh is left as it was.
bool SkinnedMeshRenderer::BakeMesh(Mesh& out, std::string* error) const {
    std::vector<glm::vec3> v;
    if (!BakeMesh(v, error)) return false;
    out.SetVertices(std::move(v));
    return out.SetTriangles(sharedMesh->triangles(), error);
}

// Bakes the whole mesh on each call, so the box follows the current pose but costs a full skinning
// pass. On false the outputs are not written.
bool SkinnedMeshRenderer::WorldBounds(glm::vec3* center, glm::vec3* extents) const {
    std::vector<glm::vec3> v;
    if (!BakeMesh(v) || v.empty()) return false;
    const glm::mat4 m = transform() ? transform()->localToWorldMatrix() : glm::mat4(1.0f);
    glm::vec3 lo(0.0f), hi(0.0f);
    for (size_t i = 0; i < v.size(); ++i) {
        const glm::vec3 w = glm::vec3(m * glm::vec4(v[i], 1.0f));
        // The first vertex seeds both corners; starting from zero would stretch the box to the
        // world origin.
        lo = i == 0 ? w : glm::min(lo, w);
        hi = i == 0 ? w : glm::max(hi, w);
    }
    *center = (lo + hi) * 0.5f;
    *extents = (hi - lo) * 0.5f;
    return true;
}

void SkinnedMeshRenderer::Render(RenderContext& ctx) {
    std::string error;
    if (!BakeMesh(baked_, &error)) {
        // A missing mesh is not logged, but its error is still remembered below.
        if (error != lastError_ && sharedMesh)
            Log::Error("SkinnedMeshRenderer " + (gameObject() ? gameObject()->name() : std::string()) + ": " + error);
        lastError_ = error;
        return;
    }
    // Forgetting the error after a good bake lets the same one be logged again if it comes back.
    lastError_.clear();
    if (baked_.empty() || ctx.list == nullptr) return;
    const Mesh& mesh = *sharedMesh;
    const auto& uv = mesh.uv();
    const auto& colors = mesh.colors();
    verts_.resize(baked_.size());
    for (size_t i = 0; i < baked_.size(); ++i) {
        verts_[i].position = baked_[i];
        // The mesh may have fewer uvs or colours than vertices; the rest get uv zero and white.
        verts_[i].uv = i < uv.size() ? uv[i] : glm::vec2(0.0f);
        verts_[i].color = i < colors.size() ? colors[i] : glm::vec4(1.0f);
    }
    indices_.assign(mesh.triangles().begin(), mesh.triangles().end());
    if (indices_.empty()) return;
    const glm::mat4 model = transform() ? transform()->localToWorldMatrix() : glm::mat4(1.0f);
    render::DrawState state = StateFor(sharedMaterial().get(), MeshRenderer::DefaultMaterial());
    DrawItem& item = ctx.list->Add(state, verts_, indices_, &model);
    const int shaderQueue = state.shader ? state.shader->renderQueue() : 2000;
    // A material queue of 0 or more wins; a negative one defers to the shader's queue, or to 2000
    // without a shader.
    item.queue = state.material->renderQueue >= 0 ? state.material->renderQueue : shaderQueue;
    item.sortingLayer = sortingLayerID();
    item.sortingOrder = sortingOrder;
    // Distance is measured to the object's origin, not to where the bones have moved the vertices.
    item.distance = ctx.DistanceOf(glm::vec3(model[3]));
}

void RegisterSkinningComponents() {
    // bindposes and boneWeights are not registered as fields, so code has to fill them before a
    // mesh with vertices can bake.
    TypeRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .Field("sharedMesh", &SkinnedMeshRenderer::sharedMesh)
        .Field("bones", &SkinnedMeshRenderer::bones)
        .Field("rootBone", &SkinnedMeshRenderer::rootBone);
}

}  // namespace engine
