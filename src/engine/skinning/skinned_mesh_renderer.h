#pragma once
// SkinnedMeshRenderer: a mesh deformed by bones on the CPU.
//
// Each vertex of sharedMesh has up to four bone weights (boneWeights, one per vertex; indices into
// bones). A bone's bind pose is the inverse of its local-to-world matrix when the mesh was bound
// (relative to the renderer's object), as the engine stores it. BakeMesh gives each vertex
//   sum_i w_i * (worldToLocal of the renderer) * bones[i].localToWorld * bindposes[i] * v
// so a mesh in its bind pose bakes to itself. Weights are normalised; a vertex whose weights are
// all zero, or whose bones are missing or destroyed, keeps its bind-pose position. Data that does not
// match is not drawn; the reason is logged once (until it changes).
//
// Fields, as in scenes and templates (component "SkinnedMeshRenderer"): sharedMesh (inline mesh),
// bones ([{"$ref": ...}, ...]), rootBone ({"$ref": ...}).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/mesh/mesh.h"
#include "engine/render/renderer.h"

namespace engine {

class Transform;

struct BoneWeight {
    std::array<int, 4> boneIndex{0, 0, 0, 0};
    std::array<float, 4> weight{0, 0, 0, 0};
};

// Drawn with its shared material, else the mesh material ("Unlit/Texture"); uv and vertex colours
// come from sharedMesh when it has them.
class SkinnedMeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> sharedMesh;
    std::vector<std::weak_ptr<Transform>> bones;
    std::weak_ptr<Transform> rootBone;
    std::vector<glm::mat4> bindposes;
    std::vector<BoneWeight> boneWeights;

    // Bind poses from the bones' current placement (each bone's worldToLocal times the renderer's
    // localToWorld).
    void RecalculateBindPoses();
    // The skinned positions in the renderer's local space; false with *error (and `out` cleared) when
    // the mesh, weights and bind poses do not match.
    bool BakeMesh(std::vector<glm::vec3>& out, std::string* error = nullptr) const;
    // The same, into a mesh (vertices and the triangles of sharedMesh).
    bool BakeMesh(Mesh& out, std::string* error = nullptr) const;

    bool WorldBounds(glm::vec3* center, glm::vec3* extents) const override;
    void Render(RenderContext& ctx) override;

private:
    std::vector<glm::vec3> baked_;
    std::vector<render::Vertex> verts_;
    std::vector<uint32_t> indices_;
    std::string lastError_;  // logged once until it changes
};

void RegisterSkinningComponents();

}  // namespace engine
