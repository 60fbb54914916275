/*
 * Stores and edits triangle meshes: vertices, optional per-vertex attributes, and one index list
 * cut into consecutive submesh ranges. Setters check their input before touching the mesh, so a
 * refused call leaves it unchanged, and each successful edit ends in Changed, which gives the mesh
 * a new version. Vertices have to be set first, since indices and attributes are checked against
 * their count. The codec at the end reads and writes meshes as JSON through the same setters.
 */
#include "engine/mesh/mesh.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace engine {

namespace {
// Shared by all meshes, so two meshes changed at different times do not end up with the same
// version number.
uint64_t g_meshVersion = 1;
}

void Mesh::Changed() { version_ = ++g_meshVersion; }

void Mesh::SetVertices(std::vector<glm::vec3> v) {
    vertices_ = std::move(v);
    // Triangles that point past the new vertices are dropped, as the engine does; so are attribute
    // arrays of another length.
    for (int i : triangles_) {
        // One bad index drops the whole triangle list. The submeshes stay in number but become
        // empty, so their counts still add up to the list's length.
        if (i < 0 || i >= vertexCount()) {
            triangles_.clear();
            std::fill(submeshes_.begin(), submeshes_.end(), 0);
            break;
        }
    }
    // An attribute array is either empty or exactly as long as the vertices; CombineMeshes indexes
    // them relying on that.
    if (normals_.size() != vertices_.size()) normals_.clear();
    if (uv_.size() != vertices_.size()) uv_.clear();
    if (colors_.size() != vertices_.size()) colors_.clear();
    RecalculateBounds();
    Changed();
}

namespace {
// Requires whole triangles and indices from 0 to vertexCount - 1. An empty list passes, and error
// may be null.
bool CheckIndices(const std::vector<int>& t, int vertexCount, std::string* error) {
    if (t.size() % 3 != 0) {
        if (error) *error = "the number of triangle indices (" + std::to_string(t.size()) + ") is not a multiple of 3";
        return false;
    }
    for (int i : t) {
        if (i < 0 || i >= vertexCount) {
            if (error)
                *error = "triangle index " + std::to_string(i) + " is outside the " + std::to_string(vertexCount) +
                         " vertices";
            return false;
        }
    }
    return true;
}

template <class T>
bool SetAttribute(std::vector<T>& into, std::vector<T> v, int vertexCount, const char* what, std::string* error) {
    // An empty array is accepted and removes the attribute.
    if (!v.empty() && v.size() != size_t(vertexCount)) {
        if (error)
            *error = std::string(what) + " count " + std::to_string(v.size()) + " differs from the " +
                     std::to_string(vertexCount) + " vertices";
        return false;
    }
    into = std::move(v);
    return true;
}
}  // namespace

bool Mesh::SetTriangles(std::vector<int> t, std::string* error) {
    if (!CheckIndices(t, vertexCount(), error)) return false;
    // The size must be read before the move below empties t. Any earlier split into submeshes is
    // replaced by a single one.
    submeshes_ = {int(t.size())};
    triangles_ = std::move(t);
    Changed();
    return true;
}

bool Mesh::SetTriangles(std::vector<int> t, int submesh, std::string* error) {
    if (submesh < 0 || submesh >= subMeshCount()) {
        if (error) *error = "submesh " + std::to_string(submesh) + " is outside the " + std::to_string(subMeshCount()) + " submeshes";
        return false;
    }
    if (!CheckIndices(t, vertexCount(), error)) return false;
    // With submesh sizes 6, 3, 6, submesh 1 covers indices 6 to 8. Replacing it with 9 indices
    // gives sizes 6, 9, 6, and submesh 2 then starts at 15 instead of 9.
    auto [first, count] = SubMeshRange(submesh);
    triangles_.erase(triangles_.begin() + first, triangles_.begin() + first + count);
    triangles_.insert(triangles_.begin() + first, t.begin(), t.end());
    submeshes_[size_t(submesh)] = int(t.size());
    Changed();
    return true;
}

// Submeshes lie back to back without stored offsets, so the start is the sum of the sizes before
// it. An index out of range gives a count of 0, with a start that is still a valid position, so
// GetTriangles returns an empty list.
std::pair<int, int> Mesh::SubMeshRange(int submesh) const {
    int first = 0;
    for (int i = 0; i < submesh && i < subMeshCount(); ++i) first += submeshes_[size_t(i)];
    if (submesh < 0 || submesh >= subMeshCount()) return {first, 0};
    return {first, submeshes_[size_t(submesh)]};
}

std::vector<int> Mesh::GetTriangles(int submesh) const {
    auto [first, count] = SubMeshRange(submesh);
    return std::vector<int>(triangles_.begin() + first, triangles_.begin() + first + count);
}

void Mesh::SetSubMeshCount(int count) {
    // A mesh keeps at least one submesh, even if it is empty.
    count = std::max(1, count);
    if (count < subMeshCount()) {
        // The start of the first dropped submesh is the length to keep: going from sizes 6, 3, 6
        // to one submesh cuts the list to 6 indices. Growing only appends empty submeshes.
        auto [first, n] = SubMeshRange(count);
        (void)n;
        triangles_.resize(size_t(first));
    }
    submeshes_.resize(size_t(count), 0);
    Changed();
}

bool Mesh::SetNormals(std::vector<glm::vec3> v, std::string* error) {
    if (!SetAttribute(normals_, std::move(v), vertexCount(), "normal", error)) return false;
    Changed();
    return true;
}
bool Mesh::SetUV(std::vector<glm::vec2> v, std::string* error) {
    if (!SetAttribute(uv_, std::move(v), vertexCount(), "uv", error)) return false;
    Changed();
    return true;
}
bool Mesh::SetColors(std::vector<glm::vec4> v, std::string* error) {
    if (!SetAttribute(colors_, std::move(v), vertexCount(), "colour", error)) return false;
    Changed();
    return true;
}

bool Mesh::AllFinite() const {
    for (const glm::vec3& v : vertices_)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    return true;
}

void Mesh::RecalculateBounds() {
    // One infinite or NaN coordinate would spoil the minimum and maximum, so such a mesh gets zero
    // bounds, like an empty one.
    if (vertices_.empty() || !AllFinite()) {
        boundsCenter_ = boundsExtents_ = glm::vec3(0.0f);
        return;
    }
    glm::vec3 lo = vertices_[0], hi = vertices_[0];
    for (const glm::vec3& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    boundsCenter_ = (lo + hi) * 0.5f;
    // Extents are half sizes: from -1 to 3 on an axis, the centre is 1 and the extent 2.
    boundsExtents_ = (hi - lo) * 0.5f;
}

void Mesh::RecalculateNormals() {
    std::vector<glm::vec3> n(vertices_.size(), glm::vec3(0.0f));
    for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
        const int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
        // Clockwise winding seen from the front in a left-handed world: (b - a) x (c - a) faces out.
        const glm::vec3 f = glm::cross(vertices_[size_t(b)] - vertices_[size_t(a)], vertices_[size_t(c)] - vertices_[size_t(a)]);
        // The cross product is left unnormalized. Its length is twice the triangle's area, so
        // larger triangles weigh more in a shared vertex's normal.
        n[size_t(a)] += f;
        n[size_t(b)] += f;
        n[size_t(c)] += f;
    }
    for (glm::vec3& v : n) {
        const float len = glm::length(v);
        // Vertices without triangles, or with only degenerate ones, have a zero sum; they get a
        // zero normal instead of a division by zero.
        v = len > 0 && std::isfinite(len) ? v / len : glm::vec3(0.0f);
    }
    normals_ = std::move(n);
    Changed();
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    triangles_.clear();
    // One empty submesh, which keeps the minimum that SetSubMeshCount enforces.
    submeshes_ = {0};
    boundsCenter_ = boundsExtents_ = glm::vec3(0.0f);
    Changed();
}

void Mesh::CombineMeshes(const std::vector<CombineInstance>& parts, bool mergeSubMeshes) {
    std::vector<glm::vec3> vertices, normals;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> colors;
    std::vector<int> triangles, counts;
    bool anyNormals = false, anyUv = false, anyColors = false;
    // If any part has an attribute, the result needs it for every vertex, so this is settled
    // before the first vertex is copied. Parts lacking it are filled with zero normals, zero uv or
    // white.
    for (const auto& p : parts)
        if (p.mesh) {
            anyNormals |= !p.mesh->normals().empty();
            anyUv |= !p.mesh->uv().empty();
            anyColors |= !p.mesh->colors().empty();
        }
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        const Mesh& m = *p.mesh;
        // Indices of a part are shifted by the vertices already copied: after a part with 4
        // vertices, index 2 of the next part becomes 6.
        const int base = int(vertices.size());
        // The inverse transpose keeps normals perpendicular to their surface under non-uniform
        // scaling, where the plain matrix would tilt them.
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(p.transform)));
        for (int i = 0; i < m.vertexCount(); ++i) {
            vertices.push_back(glm::vec3(p.transform * glm::vec4(m.vertices()[size_t(i)], 1.0f)));
            if (anyNormals)
                normals.push_back(m.normals().empty() ? glm::vec3(0.0f)
                                                      : glm::normalize(normalMatrix * m.normals()[size_t(i)]));
            if (anyUv) uv.push_back(m.uv().empty() ? glm::vec2(0.0f) : m.uv()[size_t(i)]);
            if (anyColors) colors.push_back(m.colors().empty() ? glm::vec4(1.0f) : m.colors()[size_t(i)]);
        }
        // A submesh index out of range adds the part's vertices but no triangles, and still counts
        // as an empty submesh. Parts without a mesh add no submesh at all.
        const std::vector<int> t = p.subMeshIndex >= 0 && p.subMeshIndex < m.subMeshCount()
                                       ? m.GetTriangles(p.subMeshIndex)
                                       : std::vector<int>();
        for (int i : t) triangles.push_back(base + i);
        counts.push_back(int(t.size()));
    }
    // Everything was gathered in local arrays first, so this mesh can itself be one of the parts.
    vertices_ = std::move(vertices);
    normals_ = std::move(normals);
    uv_ = std::move(uv);
    colors_ = std::move(colors);
    triangles_ = std::move(triangles);
    // Without any usable part the counts are empty, and the mesh still needs its one submesh.
    if (mergeSubMeshes || counts.empty()) submeshes_ = {int(triangles_.size())};
    else submeshes_ = std::move(counts);
    RecalculateBounds();
    Changed();
}

// The target is assigned only for null or after every check has passed, so a failed load leaves
// its previous mesh in place.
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
    // Must come before SetTriangles, which checks the indices against the vertices already in the
    // mesh.
    mesh->SetVertices(std::move(vertices));
    std::string error;
    if (!mesh->SetTriangles(std::move(triangles), &error)) {
        ctx.Warn("bad mesh: " + error);
        return false;
    }
    out = std::move(mesh);
    return true;
}

// Writes the name, vertices and one flat index list. Normals, uv, colours and the submesh split
// are not written, so a mesh read back has a single submesh.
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
