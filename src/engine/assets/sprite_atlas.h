#pragma once
// SpriteAtlas: sprites on one page texture.
//
// Stored as a u32 LE length of a JSON text, the JSON {"tag": "...", "sprites": [{"name", "rect",
// "pivot"}...]}, then the PNG of the page (stored rects count rows from the top of the page
// image; the sprites count them from the bottom, as every texture coordinate does). Packed from a
// .spriteatlas source, JSON {"tag": "...", "sprites": ["a.png", ...]} or {"folder": "."} (paths relative to the atlas file; a
// folder gives its images, not those of its sub-folders): the packer puts the images on one page of
// at most 8192 x 8192.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/sprite.h"

namespace engine {

class SpriteAtlas : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::SpriteAtlas;
    SpriteAtlas(std::string name, std::string tag, std::vector<std::shared_ptr<Sprite>> sprites)
        : Asset(std::move(name)), tag_(std::move(tag)), sprites_(std::move(sprites)) {}
    AssetKind kind() const override { return kKind; }
    const std::string& tag() const { return tag_; }
    int spriteCount() const { return int(sprites_.size()); }
    // The sprite of that name (the name without "(Clone)"), or null.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites_; }
    bool CanBindTo(const Sprite& sprite) const;

private:
    std::string tag_;
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

}  // namespace engine
