#include "engine/assets/material.h"

#include <algorithm>

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

bool Material::HasProperty(std::string_view name) const {
    std::string n(name);
    return floats.count(n) || colors.count(n) || textureNames.count(n) || textures.count(n);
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
        if (auto it = j.find("textures"); it != j.end() && it->is_object())
            for (auto& [k, v] : it->items())
                if (v.is_string()) {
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
