/*
 * Looks up an atlas's sprites and defines how an atlas is packed and read back. PackAtlas turns a
 * source description into a JSON length, the JSON and a PNG page; DecodeAtlas reads the same
 * layout and builds sprites that share the decoded page. The two must change together, including
 * the vertical flip between stored rects and page pixels. Both report failure through the error
 * string and give no partial atlas.
 */
#include "engine/assets/sprite_atlas.h"

#include <stb_rect_pack.h>

#include <algorithm>

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

// Drops one "(Clone)" ending, so "hero(Clone)" finds "hero"; a name that is only "(Clone)" is kept
// whole. The scan is linear, and when names repeat the first sprite wins.
std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    constexpr std::string_view clone = "(Clone)";
    if (name.size() > clone.size() && name.substr(name.size() - clone.size()) == clone)
        name = name.substr(0, name.size() - clone.size());
    for (const auto& s : sprites_)
        if (s->name() == name) return s;
    return nullptr;
}

// Compares addresses, not names: a copy of one of the sprites does not count as belonging to the
// atlas.
bool SpriteAtlas::CanBindTo(const Sprite& sprite) const {
    return std::any_of(sprites_.begin(), sprites_.end(), [&](const auto& s) { return s.get() == &sprite; });
}

namespace {

AssetPtr DecodeAtlas(const AssetDecodeContext& ctx, std::string& error) {
    auto fail = [&](const char* why) -> AssetPtr {
        error = why;
        return nullptr;
    };
    std::string_view data = ctx.data;
    if (data.size() < 4) return fail("atlas: truncated");
    size_t len = ReadU32(data, 0);
    // Compared with size - 4 rather than adding 4 to len, so a huge stored length cannot wrap
    // around. The check above keeps the subtraction from going below zero.
    if (len > data.size() - 4) return fail("atlas: truncated");
    json j;
    if (!ParseObject(data.substr(4, len), j)) return fail("atlas: bad JSON");
    std::string why;
    // Whatever follows the JSON is the page image, up to the end of the data; no length is stored
    // for it.
    auto page = Texture2D::Decode(ctx.name, data.substr(4 + len), &why);
    if (!page) {
        error = "atlas: bad page image: " + why;
        return nullptr;
    }
    std::vector<std::shared_ptr<Sprite>> sprites;
    // A missing "sprites" array is no error and gives an atlas without sprites, while one bad
    // entry rejects the whole atlas.
    if (auto it = j.find("sprites"); it != j.end() && it->is_array()) {
        for (const auto& s : *it) {
            if (!s.is_object()) return fail("atlas: bad sprite entry");
            // The fallback corner of -1, -1 lies off the page, so an entry without a rect is not
            // taken for one at the origin.
            Rect r = ReadRect(s.value("rect", json()), Rect{-1, -1, 0, 0});
            if (!Sprite::RectInside(r, *page)) return fail("atlas: sprite rect outside the page");
            // Stored rects count rows from the top of the page image; sprites from the bottom.
            r.y = float(page->height()) - r.y - r.height;
            sprites.push_back(std::make_shared<Sprite>(Str(s, "name"), page, r,
                                                       ReadVec2(s.value("pivot", json()), {0.5f, 0.5f}),
                                                       Num(s, "pixelsPerUnit", 100.0f)));
        }
    }
    std::string tag = Str(j, "tag");
    // An atlas stored without a tag answers to its asset name.
    if (tag.empty()) tag = ctx.name;
    return std::make_shared<SpriteAtlas>(ctx.name, std::move(tag), std::move(sprites));
}

// Packs the images named by the atlas source onto one page.
bool PackAtlas(const AssetPackContext& ctx, std::string& stored, std::string& error) {
    using nlohmann::ordered_json;
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    auto desc = ordered_json::parse(ctx.source, nullptr, false);
    if (desc.is_discarded() || !desc.is_object()) {
        error = "bad sprite atlas description " + ctx.sourcePath;
        return false;
    }
    std::vector<std::string> files;  // relative to the atlas file
    // An explicit list takes precedence over "folder", and its order becomes the sprite order. The
    // folder is read only when no array is given.
    if (auto it = desc.find("sprites"); it != desc.end() && it->is_array()) {
        for (const auto& s : *it) {
            if (!s.is_string()) {
                error = "bad sprite entry in " + ctx.sourcePath;
                return false;
            }
            files.push_back(s.get<std::string>());
        }
    } else {
        const std::string folder = desc.value("folder", std::string("."));
        std::vector<std::string> listed;
        if (!ctx.listFolder(folder, listed, error)) return false;
        for (const auto& rel : listed)
            if (AssetKinds::ForFileName(rel).id == AssetKind::Texture2D && rel.find('/') == std::string::npos)
                files.push_back(folder + "/" + rel);
    }
    struct Src {
        std::string name;
        std::shared_ptr<Texture2D> tex;
    };
    std::vector<Src> sprites;
    for (const auto& f : files) {
        std::string bytes, why;
        if (!ctx.readFile(f, bytes, error)) return false;
        auto tex = Texture2D::Decode("s", bytes, &why);
        if (!tex) {
            error = "not an image: " + f + " (in " + ctx.sourcePath + "): " + why;
            return false;
        }
        // The sprite's name comes from its file name, so images of the same name in different
        // folders give sprites that share a name.
        sprites.push_back({AssetShortName(f), tex});
    }
    constexpr int pad = 1;
    constexpr int maxPage = 8192;
    int size = 16;
    std::vector<stbrp_rect> rects(sprites.size());
    // Tries square pages of 16, 32, 64 and so on up to 8192 until everything fits. The extra pixel
    // counts towards the size: a 16x16 image asks for 17x17 and so needs a 32 page.
    for (;; size *= 2) {
        if (size > maxPage) {
            error = "sprites do not fit one 8192 page: " + ctx.sourcePath;
            return false;
        }
        for (size_t i = 0; i < sprites.size(); ++i) {
            // Set up afresh for each try, because the packer writes its results into these
            // entries.
            rects[i] = {};
            rects[i].id = int(i);
            rects[i].w = sprites[i].tex->width() + pad;
            rects[i].h = sprites[i].tex->height() + pad;
        }
        // As many nodes as the page is wide, which lets stb_rect_pack place widths exactly instead
        // of rounding them up.
        std::vector<stbrp_node> nodes(static_cast<size_t>(size));
        stbrp_context packer;
        stbrp_init_target(&packer, size, size, nodes.data(), size);
        // The packer returns 1 only when every rect was placed. With no images the loop ends at
        // once with a 16x16 page.
        if (rects.empty() || stbrp_pack_rects(&packer, rects.data(), int(rects.size())) == 1) break;
    }
    Texture2D page("page", size, size);
    ordered_json list = ordered_json::array();
    for (size_t i = 0; i < sprites.size(); ++i) {
        const auto& t = *sprites[i].tex;
        // The packer counts y from the top, while both textures hold the bottom row first. On a 64
        // page, an image 10 high placed at y = 0 fills page rows 54 to 63, with its own bottom row
        // at 54.
        for (int y = 0; y < t.height(); ++y)
            std::copy_n(&t.pixels()[size_t(y) * size_t(t.width()) * 4], size_t(t.width()) * 4,
                        &page.pixels()[(size_t(size - rects[i].y - t.height() + y) * size_t(size) + size_t(rects[i].x)) * 4]);
        ordered_json s = ordered_json::object();
        s["name"] = sprites[i].name;
        // The rect has the image's own size, without the padding. No pixelsPerUnit is written, so
        // DecodeAtlas uses 100 for packed sprites.
        s["rect"] = {rects[i].x, rects[i].y, t.width(), t.height()};
        s["pivot"] = {0.5, 0.5};
        list.push_back(std::move(s));
    }
    ordered_json out = ordered_json::object();
    out["tag"] = desc.value("tag", AssetShortName(ctx.assetName));
    out["sprites"] = std::move(list);
    const std::string text = out.dump();
    stored.clear();
    // Low byte first whatever the machine's byte order: a length of 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) stored.push_back(char((text.size() >> (8 * i)) & 0xFF));
    stored += text;
    stored += page.EncodeToPNG();
    return true;
}

}  // namespace

AssetKindInfo SpriteAtlasKind() {
    AssetKindInfo k;
    k.id = AssetKind::SpriteAtlas;
    k.name = "SpriteAtlas";
    k.extensions = {".spriteatlas"};
    k.decode = &DecodeAtlas;
    k.pack = &PackAtlas;
    return k;
}

}  // namespace engine
