/*
 * Decodes skeleton JSON into lists of skins, slots and animations, and finds an animation by name.
 * The clip data beyond name and duration is not parsed here, but the full text stays with the
 * object.
 */
#include "engine/assets/skeleton_data.h"

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

// The first match wins. The pointer leads into animations, so changing that vector can invalidate
// it.
const SkeletonData::Animation* SkeletonData::FindAnimation(std::string_view name) const {
    for (const auto& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

AssetKindInfo SkeletonDataKind() {
    AssetKindInfo k;
    k.id = AssetKind::SkeletonData;
    k.name = "SkeletonData";
    k.extensions = {".skel", ".skel.json"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        json j;
        if (!ParseObject(ctx.data, j)) {
            error = "skeleton data: bad JSON";
            return nullptr;
        }
        auto s = std::make_shared<SkeletonData>(ctx.name, std::string(ctx.data));
        s->skins = StrList(j, "skins", "name");
        s->slots = StrList(j, "slots", "name");
        if (auto it = j.find("animations"); it != j.end() && it->is_array())
            for (const auto& a : *it)
                if (a.is_object()) s->animations.push_back({Str(a, "name"), Num(a, "duration", 0)});
        return s;
    };
    return k;
}

}  // namespace engine
