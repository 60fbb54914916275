#pragma once
// Triangle meshes: vertex positions and triangles (three vertex indices each, clockwise seen from the
// front, as the engine winds them). What colliders need today; the renderer adds its attributes.
//
// In scene and template fields a mesh is written inline:
//   "mesh": {"name": "Ramp", "vertices": [[0,0,0], [1,0,0], [0,1,0]], "triangles": [0, 1, 2]}
// (FieldCodec<std::shared_ptr<Mesh>> below); null for none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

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
    const std::vector<int>& triangles() const { return triangles_; }
    // False (and nothing changed) when the count is not a multiple of 3 or an index is outside the
    // vertices; the reason goes to *error.
    bool SetTriangles(std::vector<int> t, std::string* error = nullptr);
    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    // Changes whenever vertices or triangles change, so users can rebuild what they derived.
    uint64_t version() const { return version_; }

private:
    std::vector<glm::vec3> vertices_;
    std::vector<int> triangles_;
    uint64_t version_ = 1;
};

template <>
struct FieldCodec<std::shared_ptr<Mesh>> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, std::shared_ptr<Mesh>& out, LoadContext& ctx);
    static void Write(const std::shared_ptr<Mesh>& v, Json& j, WriteContext&);
};

}  // namespace engine
