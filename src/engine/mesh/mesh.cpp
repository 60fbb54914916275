#include "engine/mesh/mesh.h"

#include <cmath>

namespace engine {

namespace {
uint64_t g_meshVersion = 1;
}

void Mesh::SetVertices(std::vector<glm::vec3> v) {
    vertices_ = std::move(v);
    // Triangles that point past the new vertices are dropped, as the engine does.
    for (int i : triangles_) {
        if (i < 0 || i >= vertexCount()) {
            triangles_.clear();
            break;
        }
    }
    version_ = ++g_meshVersion;
}

bool Mesh::SetTriangles(std::vector<int> t, std::string* error) {
    if (t.size() % 3 != 0) {
        if (error) *error = "the number of triangle indices (" + std::to_string(t.size()) + ") is not a multiple of 3";
        return false;
    }
    for (int i : t) {
        if (i < 0 || i >= vertexCount()) {
            if (error)
                *error = "triangle index " + std::to_string(i) + " is outside the " + std::to_string(vertexCount()) +
                         " vertices";
            return false;
        }
    }
    triangles_ = std::move(t);
    version_ = ++g_meshVersion;
    return true;
}

bool FieldCodec<std::shared_ptr<Mesh>>::Load(const Json& j, std::shared_ptr<Mesh>& out, LoadContext& ctx) {
    if (j.is_null()) {
        out = nullptr;
        return true;
    }
    if (!j.is_object() || !j.contains("vertices") || !j.contains("triangles")) {
        ctx.Warn("expected a mesh {\"vertices\": [[x, y, z], ...], \"triangles\": [i, ...]} or null");
        return false;
    }
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    if (!FieldCodec<std::vector<glm::vec3>>::Load(j["vertices"], vertices, ctx)) return false;
    for (const glm::vec3& v : vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            ctx.Warn("a mesh vertex is not a finite number");
            return false;
        }
    }
    if (!FieldCodec<std::vector<int>>::Load(j["triangles"], triangles, ctx)) return false;
    auto mesh = std::make_shared<Mesh>(j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "Mesh");
    mesh->SetVertices(std::move(vertices));
    std::string error;
    if (!mesh->SetTriangles(std::move(triangles), &error)) {
        ctx.Warn("bad mesh: " + error);
        return false;
    }
    out = std::move(mesh);
    return true;
}

void FieldCodec<std::shared_ptr<Mesh>>::Write(const std::shared_ptr<Mesh>& v, Json& j, WriteContext& ctx) {
    if (!v) {
        j = nullptr;
        return;
    }
    j = Json::object();
    j["name"] = v->name();
    FieldCodec<std::vector<glm::vec3>>::Write(v->vertices(), j["vertices"], ctx);
    FieldCodec<std::vector<int>>::Write(v->triangles(), j["triangles"], ctx);
}

}  // namespace engine
