/*
 * Looks up material properties and decodes materials from JSON. Each property type has its own
 * map, and a getter falls back to a default when its map lacks the name. Textures take two maps,
 * one for the stored names and one for the loaded objects, and SetTexture updates both. The
 * decoder skips entries of the wrong type instead of failing, and fills the maps directly, so a
 * freshly loaded material still has version 1.
 */
#include "engine/assets/material.h"

#include <algorithm>

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

// A texture name is enough, so a texture property whose asset did not load still counts. The copy
// is needed because these maps can't be searched by string_view.
bool Material::HasProperty(std::string_view name) const {
    std::string n(name);
    return floats.count(n) || colors.count(n) || vectors.count(n) || textureNames.count(n) || textures.count(n);
}

float Material::GetFloat(const std::string& name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
}

Color Material::GetColor(const std::string& name) const {
    auto it = colors.find(name);
    return it == colors.end() ? Color{1, 1, 1, 1} : it->second;
}

// A colour can be read as a vector, but GetColor does not look among the vectors.
glm::vec4 Material::GetVector(const std::string& name) const {
    if (auto it = vectors.find(name); it != vectors.end()) return it->second;
    if (auto it = colors.find(name); it != colors.end()) return {it->second.r, it->second.g, it->second.b, it->second.a};
    return glm::vec4(0.0f);
}

void Material::SetTexture(const std::string& name, std::shared_ptr<Texture> t) {
    // The name must be read before the move below empties t. A null texture keeps its key with an
    // empty name, so HasProperty stays true.
    textureNames[name] = t ? t->name() : std::string();
    textures[name] = std::move(t);
    ++version_;
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& name) const {
    auto it = textures.find(name);
    return it == textures.end() ? nullptr : it->second;
}

AssetKindInfo MaterialKind() {
    AssetKindInfo k;
    k.id = AssetKind::Material;
    k.name = "Material";
    k.extensions = {".mat"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        json j;
        if (!ParseObject(ctx.data, j)) {
            error = "material: bad JSON";
            return nullptr;
        }
        auto m = std::make_shared<Material>(ctx.name);
        m->shader = Str(j, "shader");
        if (auto it = j.find("floats"); it != j.end() && it->is_object())
            for (auto& [k, v] : it->items())
                if (v.is_number()) m->floats[k] = v.get<float>();
        if (auto it = j.find("colors"); it != j.end() && it->is_object())
            for (auto& [k, v] : it->items())
                if (v.is_array() && v.size() >= 3 && v.size() <= 4 &&
                    std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_number(); }))
                    m->colors[k] = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
                                    v.size() == 4 ? v[3].get<float>() : 1.0f};
        if (auto it = j.find("renderQueue"); it != j.end() && it->is_number_integer())
            m->renderQueue = std::clamp(it->get<int>(), -1, 5000);
        if (auto it = j.find("vectors"); it != j.end() && it->is_object())
            for (auto& [k, v] : it->items())
                if (v.is_array() && v.size() >= 2 && v.size() <= 4 &&
                    std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_number(); })) {
                    // Missing components stay 0: [2, 3] becomes (2, 3, 0, 0).
                    glm::vec4 vec(0.0f);
                    for (size_t i = 0; i < v.size(); ++i) vec[int(i)] = v[i].get<float>();
                    m->vectors[k] = vec;
                }
        if (auto it = j.find("textures"); it != j.end() && it->is_object())
            for (auto& [k, v] : it->items())
                if (v.is_string()) {
                    // Kept even when the texture can't be loaded, so the reference isn't lost.
                    m->textureNames[k] = v.get<std::string>();
                    if (ctx.loadOther)
                        if (auto tex = AssetCast<Texture2D>(
                                ctx.loadOther(v.get<std::string>(), AssetKind::Texture2D)))
                            m->textures[k] = tex;
                }
        return m;
    };
    return k;
}

}  // namespace engine
