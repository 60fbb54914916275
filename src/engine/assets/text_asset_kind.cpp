// TextAsset (engine/scene/resources.h): the raw bytes, stored as the file is. Files of no other
// kind's ending pack as text assets.
#include "engine/assets/asset_kinds.h"
#include "engine/scene/resources.h"

namespace engine {

AssetKindInfo TextAssetKind() {
    AssetKindInfo k;
    k.id = AssetKind::TextAsset;
    k.name = "TextAsset";
    k.decode = [](const AssetDecodeContext& ctx, std::string&) -> AssetPtr {
        return std::make_shared<TextAsset>(ctx.name, std::string(ctx.data));
    };
    return k;
}

}  // namespace engine
