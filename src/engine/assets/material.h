#pragma once
// Material: a shader name and its properties. Stored as JSON {"shader": "...", "floats": {...},
// "colors": {"name": [r, g, b, a]}, "textures": {"name": "<texture asset name>"}}, packed from .mat
// files as they are; textures are loaded from the material's bundle.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_kinds.h"
#include "engine/assets/texture2d.h"

namespace engine {

class Material : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Material;
    explicit Material(std::string name) : Asset(std::move(name)) {}
    AssetKind kind() const override { return kKind; }
    std::string shader;
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    std::map<std::string, std::shared_ptr<Texture2D>> textures;
    // Names of texture assets as stored (resolved by the bundle when the material is loaded).
    std::map<std::string, std::string> textureNames;
    bool HasProperty(std::string_view name) const;
};

}  // namespace engine
