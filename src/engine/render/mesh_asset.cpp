/*
 * Turns the JSON text of a mesh into a Mesh, or into null and a message. Parsing first fills plain
 * vectors, checking shape and number type; the Mesh setters then take them over and can still
 * refuse them. Vertices go in first, then the attributes, then the submesh count and the
 * triangles. The decoder is hooked into the asset system by a registration call, which has to run
 * before assets of this kind can be decoded.
 */
#include "engine/render/mesh_asset.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/assets/asset_kinds.h"
#include "engine/mesh/mesh.h"

namespace engine {

namespace {

using nlohmann::json;

// Appends the N-component arrays found under `key` to `out`. A missing key counts as success and
// leaves `out` empty, which is how optional attributes pass; on failure `out` may hold the
// elements read so far.
template <int N>
bool ReadVectors(const json& j, const char* key, std::vector<glm::vec<N, float>>& out, std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array()) {
        error = std::string("mesh: \"") + key + "\" must be an array";
        return false;
    }
    for (const json& v : *it) {
        if (!v.is_array() || v.size() != size_t(N)) {
            error = std::string("mesh: each of \"") + key + "\" must be " + std::to_string(N) + " numbers";
            return false;
        }
        glm::vec<N, float> x(0.0f);
        for (int i = 0; i < N; ++i) {
            if (!v[size_t(i)].is_number() || !std::isfinite(v[size_t(i)].get<double>())) {
                error = std::string("mesh: \"") + key + "\" holds a value that is not a finite number";
                return false;
            }
            x[i] = v[size_t(i)].get<float>();
        }
        out.push_back(x);
    }
    return true;
}

// Checks only that the values are integers; whether they fit the mesh is left to SetTriangles. A
// JSON 1.0 is refused, since the parser stores it as a floating-point number.
bool ReadIndices(const json& v, std::vector<int>& out, std::string& error) {
    if (!v.is_array()) {
        error = "mesh: triangles must be arrays of indices";
        return false;
    }
    for (const json& i : v) {
        if (!i.is_number_integer()) {
            error = "mesh: a triangle index is not an integer";
            return false;
        }
        out.push_back(i.get<int>());
    }
    return true;
}

}  // namespace

std::shared_ptr<Mesh> DecodeMesh(const std::string& name, std::string_view text, std::string& error) {
    // With exceptions turned off, malformed text comes back as a discarded value, so bad input
    // ends in the error below instead of a throw.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "mesh: not a JSON object";
        return nullptr;
    }
    std::vector<glm::vec3> vertices, normals;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> colors;
    if (!ReadVectors<3>(j, "vertices", vertices, error) || !ReadVectors<3>(j, "normals", normals, error) ||
        !ReadVectors<2>(j, "uv", uv, error) || !ReadVectors<4>(j, "colors", colors, error))
        return nullptr;
    auto mesh = std::make_shared<Mesh>(name);
    mesh->SetVertices(std::move(vertices));
    if (!mesh->SetNormals(std::move(normals), &error) || !mesh->SetUV(std::move(uv), &error) ||
        !mesh->SetColors(std::move(colors), &error)) {
        // Adds the prefix that the messages of ReadVectors already carry.
        error = "mesh: " + error;
        return nullptr;
    }
    std::vector<std::vector<int>> subs;
    // When both keys are present, "submeshes" wins and "triangles" is not even read.
    if (auto it = j.find("submeshes"); it != j.end()) {
        if (!it->is_array() || it->empty()) {
            error = "mesh: \"submeshes\" must be a non-empty array of index arrays";
            return nullptr;
        }
        for (const json& s : *it) {
            // The slot is added before reading, so an empty inner array still takes its place and
            // later submeshes keep their index.
            subs.emplace_back();
            if (!ReadIndices(s, subs.back(), error)) return nullptr;
        }
    } else if (auto t = j.find("triangles"); t != j.end()) {
        subs.emplace_back();
        if (!ReadIndices(*t, subs.back(), error)) return nullptr;
    }
    // The count is set before the triangles that refer to it. A file without indices still gets
    // one submesh, and the loop below then does nothing.
    mesh->SetSubMeshCount(int(std::max<size_t>(1, subs.size())));
    for (size_t i = 0; i < subs.size(); ++i) {
        if (!mesh->SetTriangles(std::move(subs[i]), int(i), &error)) {
            error = "mesh: submesh " + std::to_string(i) + ": " + error;
            return nullptr;
        }
    }
    return mesh;
}

void RegisterMeshAssetKind() {
    AssetKindInfo k;
    k.id = kMeshAssetKind;
    k.name = "Mesh";
    k.extensions = {".mesh"};
    // The asset's name becomes the mesh's name; a null result passes on as a null asset with
    // `error` filled in.
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        return DecodeMesh(ctx.name, ctx.data, error);
    };
    AssetKinds::Register(std::move(k));
}

}  // namespace engine
