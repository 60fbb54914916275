#pragma once
// Material: a shader name and its named properties (floats, colours, vectors, textures) and a
// render queue. Stored as JSON {"shader": "...", "renderQueue": 3000, "floats": {...},
// "colors": {"name": [r, g, b, a]}, "vectors": {"name": [x, y, z, w]}, "textures": {"name":
// "<texture asset name>"}}, packed from .mat files as they are; textures are loaded from the
// material's bundle.
//
// A copy (the copy constructor, `Material(other)` in scripts) has its own properties. Renderers hold
// shared materials; asking a renderer for its `material` makes it an instance of its own first.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/assets/asset_kinds.h"
#include "engine/assets/texture2d.h"

namespace engine {

class Material : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Material;
    explicit Material(std::string name) : Asset(std::move(name)) {}
    Material(const Material& other) = default;
    AssetKind kind() const override { return kKind; }
    std::string shader;
    // -1: the shader's queue (2000 opaque, 3000 transparent).
    int renderQueue = -1;
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    std::map<std::string, glm::vec4> vectors;
    std::map<std::string, std::shared_ptr<Texture>> textures;
    // Names of texture assets as stored (resolved by the bundle when the material is loaded).
    std::map<std::string, std::string> textureNames;
    bool HasProperty(std::string_view name) const;

    void SetFloat(const std::string& name, float v) { floats[name] = v; ++version_; }
    float GetFloat(const std::string& name) const;
    void SetColor(const std::string& name, Color c) { colors[name] = c; ++version_; }
    Color GetColor(const std::string& name) const;  // white when unset
    void SetVector(const std::string& name, glm::vec4 v) { vectors[name] = v; ++version_; }
    glm::vec4 GetVector(const std::string& name) const;
    void SetTexture(const std::string& name, std::shared_ptr<Texture> t);
    std::shared_ptr<Texture> GetTexture(const std::string& name) const;
    Color color() const { return GetColor("_Color"); }
    void SetColorMain(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    uint64_t version() const { return version_; }
    // Takes the other material's shader, queue and properties; keeps this one's name.
    void CopyPropertiesFromMaterial(const Material& other) {
        shader = other.shader;
        renderQueue = other.renderQueue;
        floats = other.floats;
        colors = other.colors;
        vectors = other.vectors;
        textures = other.textures;
        textureNames = other.textureNames;
        ++version_;
    }

private:
    uint64_t version_ = 1;
};

}  // namespace engine
