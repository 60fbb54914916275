// ObjectTemplate: a template's JSON text (engine/scene/scene_loader.h), packed from .prefab and
// .prefab.json files as they are. It loads as the template GameObject (an asset object to
// Instantiate), as Resources::LoadTemplate gives; scripts name the kind "GameObject" too.
#include "engine/assets/asset_json.h"
#include "engine/assets/asset_kinds.h"
#include "engine/scene/scene_loader.h"

namespace engine {

AssetKindInfo ObjectTemplateKind() {
    AssetKindInfo k;
    k.id = AssetKind::ObjectTemplate;
    k.name = "ObjectTemplate";
    k.aliases = {"GameObject"};
    k.extensions = {".prefab", ".prefab.json"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        asset_json::json j;
        std::string why;
        if (!SceneLoader::ParseJson(ctx.data, ctx.name, &j, &why)) {
            error = "template: " + why;
            return nullptr;
        }
        if (!j.is_object()) {
            error = "template: bad JSON";
            return nullptr;
        }
        auto tpl = SceneLoader::BuildTemplate(j, ctx.name, &why);
        if (!tpl) error = "template: " + why;
        return tpl;
    };
    return k;
}

}  // namespace engine
