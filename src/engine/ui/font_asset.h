#pragma once
// The font asset kind: .ttf and .otf files in bundles, stored as they are (stored id 11).
// Loading one gives a FontAsset holding the face; FontAsset::Use registers it by name so labels
// whose `font` is that name use it.
#include <memory>

#include "engine/assets/asset_kinds.h"
#include "engine/text/font.h"

namespace engine {

class FontAsset : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind(11);
    FontAsset(std::string name, std::shared_ptr<text::Font> font) : Asset(std::move(name)), font_(std::move(font)) {}
    AssetKind kind() const override { return kKind; }
    const std::shared_ptr<text::Font>& font() const { return font_; }
    // Registers the font under the asset's name.
    void Use() const { text::Font::RegisterFont(name(), font_); }

private:
    std::shared_ptr<text::Font> font_;
};

void RegisterFontAssetKind();

}  // namespace engine
