/*
 * Rasterises glyphs on demand and packs them into one coverage texture, remembering where each
 * went. A look-up first tries the cache; on a miss FreeType loads and renders the glyph, a shelf
 * position is chosen, the pixels are uploaded and the uv rectangle is stored. The shelf cursor and
 * the cache describe the same texture, so they are reset together.
 */
#include "engine/render/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/log/log.h"
#include "engine/render/device.h"

namespace engine::render {

namespace {
struct Holder {
    uint64_t generation = 0;
    std::unique_ptr<GlyphAtlas> atlas;
};
Holder& Current() {
    static Holder h;
    return h;
}
}  // namespace

// A texture name belongs to its device, so a changed generation replaces the atlas. Pointers from
// an earlier call are dangling after that.
GlyphAtlas* GlyphAtlas::ForDevice(Device& device) {
    Holder& h = Current();
    if (!h.atlas || h.generation != device.generation()) {
        h.atlas.reset(new GlyphAtlas(device));
        h.generation = device.generation();
    }
    return h.atlas.get();
}

GlyphAtlas::GlyphAtlas(Device& device) : device_(device) { texture_ = device_.CreateAlphaTexture(kSize, kSize); }

GlyphAtlas::~GlyphAtlas() = default;

// Uv rectangles handed out before this no longer match their glyphs and must be looked up again.
// Font ids stay, so keys keep their meaning.
void GlyphAtlas::Reset() {
    entries_.clear();
    shelfX_ = shelfY_ = 1;
    shelfHeight_ = 0;
    std::vector<uint8_t> zero(size_t(kSize) * kSize, 0);
    device_.UpdateAlphaTexture(texture_, 0, 0, kSize, kSize, zero.data());
}

glm::vec4 GlyphAtlas::Find(text::Font& font, uint32_t glyphIndex, int size, text::FontStyle style) {
    // Ids start at 1, and emplace leaves a known font's id as it is.
    auto [fit, added] = fontIds_.emplace(&font, uint32_t(fontIds_.size() + 1));
    (void)added;
    // Style starts at bit 0, size at bit 4, glyph index at bit 20 and font id at bit 44. The size
    // is capped at 4095 to stay within its 12 bits.
    const uint64_t key = (uint64_t(fit->second) << 44) | (uint64_t(glyphIndex & 0xffffff) << 20) |
                         (uint64_t(std::min(size, 4095)) << 4) | uint64_t(style);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;

    auto* face = static_cast<FT_Face>(font.internal_Face());
    font.internal_SetPixelSize(size);
    glm::vec4 uv(0.0f);
    // Failures and empty glyphs are cached as a zero rectangle too, so they are not loaded again
    // on every look-up.
    if (!face || FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0) return entries_[key] = uv;
    FT_GlyphSlot slot = face->glyph;
    // FreeType takes the strength in 1/64 pixel: size 24 gives 64, one pixel, while size 11 rounds
    // to 0 and stays unchanged.
    if ((style == text::FontStyle::Bold || style == text::FontStyle::BoldAndItalic) && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, FT_Pos(std::round(float(size) / 24.0f) * 64));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return entries_[key] = uv;
    const FT_Bitmap& bm = slot->bitmap;
    const int w = int(bm.width), h = int(bm.rows);
    if (w <= 0 || h <= 0) return entries_[key] = uv;
    // Guarantees that the glyph fits an empty atlas with its border, so the restart below always
    // makes enough room.
    if (w + 2 > kSize || h + 2 > kSize) return entries_[key] = uv;
    if (shelfX_ + w + 1 > kSize) {
        shelfX_ = 1;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h + 1 > kSize) {
        if (!loggedFull_) Log::Warning("renderer: the glyph atlas is full; starting it again");
        loggedFull_ = true;
        Reset();
    }
    std::vector<uint8_t> rows(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* src = bm.buffer + y * bm.pitch;
            // Bitmap rows come top first; the atlas keeps the glyph's bottom row lowest.
            rows[size_t(h - 1 - y) * size_t(w) + size_t(x)] = src[x];
        }
    device_.UpdateAlphaTexture(texture_, shelfX_, shelfY_, w, h, rows.data());
    // With shelfX_ 1 and a width of 10, u runs from 1/2048 to 11/2048 and the next glyph starts at
    // 12, leaving one empty texel between them.
    const float k = 1.0f / float(kSize);
    uv = {float(shelfX_) * k, float(shelfY_) * k, float(shelfX_ + w) * k, float(shelfY_ + h) * k};
    shelfX_ += w + 1;
    shelfHeight_ = std::max(shelfHeight_, h);
    return entries_[key] = uv;
}

}  // namespace engine::render
