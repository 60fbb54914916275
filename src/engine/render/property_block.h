#pragma once
// MaterialPropertyBlock: per-renderer property values drawn over the material's without copying it
// (the sprite shader honours its "_Color"; a block's "_MainTex" replaces the main texture).
#include <map>
#include <memory>
#include <string>

#include <glm/vec4.hpp>

#include "engine/assets/texture2d.h"

namespace engine {

class MaterialPropertyBlock {
public:
    void SetFloat(const std::string& name, float v) { floats[name] = v; }
    void SetColor(const std::string& name, Color c) { vectors[name] = {c.r, c.g, c.b, c.a}; }
    void SetVector(const std::string& name, glm::vec4 v) { vectors[name] = v; }
    void SetTexture(const std::string& name, std::shared_ptr<Texture> t) { textures[name] = std::move(t); }
    float GetFloat(const std::string& name) const;
    glm::vec4 GetVector(const std::string& name) const;
    Color GetColor(const std::string& name) const;
    std::shared_ptr<Texture> GetTexture(const std::string& name) const;
    void Clear() {
        floats.clear();
        vectors.clear();
        textures.clear();
    }
    bool isEmpty() const { return floats.empty() && vectors.empty() && textures.empty(); }
    bool operator==(const MaterialPropertyBlock&) const = default;

    std::map<std::string, float> floats;
    std::map<std::string, glm::vec4> vectors;  // colours too
    std::map<std::string, std::shared_ptr<Texture>> textures;
};

}  // namespace engine
