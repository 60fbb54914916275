#pragma once
// The glyph atlas: one single-channel texture of the device holding FreeType glyph bitmaps (coverage)
// by font, glyph, pixel size and style, packed in shelves. Labels of every font batch on it. When it
// is full it starts again empty (logged once), so a frame asks again for what it draws.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/text/font.h"

namespace engine::render {

class Device;

class GlyphAtlas {
public:
    static constexpr int kSize = 2048;
    // The atlas of the current device (null without one).
    static GlyphAtlas* ForDevice(Device& device);
    ~GlyphAtlas();

    // The glyph's uv rectangle (u0, v0 bottom; u1, v1 top); zero size for empty glyphs.
    glm::vec4 Find(text::Font& font, uint32_t glyphIndex, int size, text::FontStyle style);
    unsigned texture() const { return texture_; }
    int glyphCount() const { return int(entries_.size()); }
    // Empties it (tests; a full atlas does it itself).
    void Reset();

private:
    explicit GlyphAtlas(Device& device);
    Device& device_;
    unsigned texture_ = 0;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
    std::unordered_map<uint64_t, glm::vec4> entries_;
    std::unordered_map<const text::Font*, uint32_t> fontIds_;
    bool loggedFull_ = false;
};

}  // namespace engine::render
