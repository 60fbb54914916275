/*
 * Registers a decoder which turns .ttf and .otf bytes into FontAsset objects; a file the font
 * loader rejects gives null with its error text, and repeated registration does nothing.
 */
#include "engine/ui/font_asset.h"

namespace engine {

void RegisterFontAssetKind() {
    if (AssetKinds::Find(FontAsset::kKind)) return;
    AssetKindInfo k;
    k.id = FontAsset::kKind;
    k.name = "Font";
    k.extensions = {".ttf", ".otf"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        auto font = text::Font::LoadMemory(ctx.name, std::string(ctx.data), &error);
        if (!font) return nullptr;
        return std::make_shared<FontAsset>(ctx.name, std::move(font));
    };
    k.pack = nullptr;
    AssetKinds::Register(std::move(k));
}

}  // namespace engine
