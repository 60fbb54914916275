#pragma once
// The asset kind "Mesh" (stored id 31), packed from .mesh files as they are: JSON
//   {"vertices": [[x, y, z], ...], "normals": [...], "uv": [[u, v], ...], "colors": [[r, g, b, a], ...],
//    "triangles": [i, ...]}            (or "submeshes": [[i, ...], [i, ...]] for several)
// Attribute arrays are optional but as long as the vertices; indices must lie inside them; every
// number must be finite. A bad file gives no mesh and an error saying why.
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_kinds.h"

namespace engine {

class Mesh;

inline constexpr AssetKind kMeshAssetKind = AssetKind(31);

std::shared_ptr<Mesh> DecodeMesh(const std::string& name, std::string_view text, std::string& error);
void RegisterMeshAssetKind();

}  // namespace engine
