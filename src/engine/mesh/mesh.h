#pragma once
// Triangle meshes: vertex positions, optional per-vertex normals, uv and colours, and triangles (three
// vertex indices each, clockwise seen from the front, as the engine winds them) in one or more
// submeshes (one material each). Attribute arrays are either empty or as long as the vertices.
// Index format: 16-bit up to 65 535 vertices, 32-bit beyond (set automatically; the renderer draws
// 32-bit indices either way).
//
// In scene and template fields a mesh is written inline:
//   "mesh": {"name": "Ramp", "vertices": [[0,0,0], [1,0,0], [0,1,0]], "triangles": [0, 1, 2]}
// (FieldCodec<std::shared_ptr<Mesh>> below); null for none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/object.h"
#include "engine/core/field_codecs.h"

namespace engine {

class Mesh : public Object {
public:
    Mesh() : Object("Mesh") {}
    explicit Mesh(std::string name) : Object(std::move(name)) {}
    std::string_view TypeName() const override { return "Mesh"; }

    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    void SetVertices(std::vector<glm::vec3> v);
    // Every submesh's triangles, in submesh order.
    const std::vector<int>& triangles() const { return triangles_; }
    // Replaces all triangles with one submesh. False (and nothing changed) when the count is not a
    // multiple of 3 or an index is outside the vertices; the reason goes to *error.
    bool SetTriangles(std::vector<int> t, std::string* error = nullptr);
    // One submesh's triangles (submesh < subMeshCount); false with *error like SetTriangles.
    bool SetTriangles(std::vector<int> t, int submesh, std::string* error);
    std::vector<int> GetTriangles(int submesh) const;
    int subMeshCount() const { return static_cast<int>(submeshes_.size()); }
    // More submeshes are empty; fewer drops the last ones' triangles. Values below 1 count as 1.
    void SetSubMeshCount(int count);
    // Where a submesh's triangles lie in triangles(): first index, index count.
    std::pair<int, int> SubMeshRange(int submesh) const;
    int vertexCount() const { return static_cast<int>(vertices_.size()); }

    const std::vector<glm::vec3>& normals() const { return normals_; }
    const std::vector<glm::vec2>& uv() const { return uv_; }
    const std::vector<glm::vec4>& colors() const { return colors_; }
    // False (nothing changed) when the count is neither 0 nor vertexCount.
    bool SetNormals(std::vector<glm::vec3> v, std::string* error = nullptr);
    bool SetUV(std::vector<glm::vec2> v, std::string* error = nullptr);
    bool SetColors(std::vector<glm::vec4> v, std::string* error = nullptr);

    // Local bounds (centre and half size); RecalculateBounds sets them from the vertices (called by
    // SetVertices too).
    glm::vec3 boundsCenter() const { return boundsCenter_; }
    glm::vec3 boundsExtents() const { return boundsExtents_; }
    void SetBounds(glm::vec3 center, glm::vec3 extents) {
        boundsCenter_ = center;
        boundsExtents_ = extents;
    }
    void RecalculateBounds();
    // Area-weighted normals of the triangles meeting at each vertex.
    void RecalculateNormals();
    // Whether every vertex is a finite number (meshes with NaN vertices are not drawn).
    bool AllFinite() const;
    bool uses32BitIndices() const { return vertexCount() > 65535; }
    void Clear();

    struct CombineInstance {
        std::shared_ptr<Mesh> mesh;
        int subMeshIndex = 0;
        glm::mat4 transform{1.0f};
    };
    // The meshes' vertices (moved by their transforms), attributes and triangles; mergeSubMeshes
    // gives one submesh, else one per instance. Instances without a mesh are skipped.
    void CombineMeshes(const std::vector<CombineInstance>& parts, bool mergeSubMeshes = true);
    // Changes whenever vertices or triangles change, so users can rebuild what they derived.
    uint64_t version() const { return version_; }

private:
    void Changed();
    std::vector<glm::vec3> vertices_;
    std::vector<glm::vec3> normals_;
    std::vector<glm::vec2> uv_;
    std::vector<glm::vec4> colors_;
    std::vector<int> triangles_;
    std::vector<int> submeshes_{0};  // index count of each submesh
    glm::vec3 boundsCenter_{0.0f}, boundsExtents_{0.0f};
    uint64_t version_ = 1;
};

template <>
struct FieldCodec<std::shared_ptr<Mesh>> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, std::shared_ptr<Mesh>& out, LoadContext& ctx);
    static void Write(const std::shared_ptr<Mesh>& v, Json& j, WriteContext&);
};

}  // namespace engine
