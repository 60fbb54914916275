/*
 * Looks up a renderer's override values by name in three maps. A missing name gives zero,
 * transparent black or null instead of an error, and colours share the vector map, so SetVector
 * and SetColor overwrite each other under one name.
 */
#include "engine/render/property_block.h"

namespace engine {

float MaterialPropertyBlock::GetFloat(const std::string& name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
}
glm::vec4 MaterialPropertyBlock::GetVector(const std::string& name) const {
    auto it = vectors.find(name);
    return it == vectors.end() ? glm::vec4(0.0f) : it->second;
}
Color MaterialPropertyBlock::GetColor(const std::string& name) const {
    auto it = vectors.find(name);
    if (it == vectors.end()) return {0, 0, 0, 0};
    return {it->second.x, it->second.y, it->second.z, it->second.w};
}
std::shared_ptr<Texture> MaterialPropertyBlock::GetTexture(const std::string& name) const {
    auto it = textures.find(name);
    return it == textures.end() ? nullptr : it->second;
}

}  // namespace engine
