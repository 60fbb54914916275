/*
 * Decodes sprites from JSON and makes them from whole textures. The decoder loads the texture
 * first, because the default rect and the bounds check both need its size, and a sprite without a
 * texture is refused. The convert function skips the JSON and uses the constructor's default pivot
 * and scale.
 */
#include "engine/assets/sprite.h"

#include <algorithm>

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

// Edges may touch: in a 100 wide texture x = 60 with width 40 passes and 41 fails. A NaN fails
// too, as its comparisons are false.
bool Sprite::RectInside(const Rect& r, const Texture2D& tex) {
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && r.x + r.width <= float(tex.width()) &&
           r.y + r.height <= float(tex.height());
}

AssetKindInfo SpriteKind() {
    AssetKindInfo k;
    k.id = AssetKind::Sprite;
    k.name = "Sprite";
    k.extensions = {".sprite"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        json j;
        if (!ParseObject(ctx.data, j)) {
            error = "sprite: bad JSON";
            return nullptr;
        }
        std::string texName = Str(j, "texture");
        std::shared_ptr<Texture2D> tex;
        if (ctx.loadOther && !texName.empty())
            tex = AssetCast<Texture2D>(ctx.loadOther(texName, AssetKind::Texture2D));
        if (!tex) {
            error = "sprite: texture \"" + texName + "\" not found";
            return nullptr;
        }
        Rect full{0, 0, float(tex->width()), float(tex->height())};
        Rect r = ReadRect(j.value("rect", json()), full);
        if (!Sprite::RectInside(r, *tex)) {
            error = "sprite: rect outside its texture";
            return nullptr;
        }
        auto sprite = std::make_shared<Sprite>(ctx.name, tex, r, ReadVec2(j.value("pivot", json()), {0.5f, 0.5f}),
                                               Num(j, "pixelsPerUnit", 100.0f));
        // The border needs exactly four numbers; otherwise it stays at zero and the sprite still
        // loads.
        if (auto b = j.find("border"); b != j.end() && b->is_array() && b->size() == 4 &&
                                       std::all_of(b->begin(), b->end(), [](const json& x) { return x.is_number(); }))
            sprite->SetBorder({(*b)[0].get<float>(), (*b)[1].get<float>(), (*b)[2].get<float>(), (*b)[3].get<float>()});
        return sprite;
    };
    k.loadsFrom = AssetKind::Texture2D;
    k.convert = [](const AssetPtr& stored, const std::string& name) -> AssetPtr {
        auto tex = AssetCast<Texture2D>(stored);
        // The cast gives null when the stored asset isn't a Texture2D, and its size is read next.
        if (!tex) return nullptr;
        return std::make_shared<Sprite>(name, tex, Rect{0, 0, float(tex->width()), float(tex->height())});
    };
    return k;
}

}  // namespace engine
