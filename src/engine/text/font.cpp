/*
 * Opens FreeType faces from a file or from memory, pairs each with a HarfBuzz font, and answers
 * metrics, kerning and shaping from the two. Both handles share one current pixel size, so code
 * that reads sized data sets that size first, and a cached answer skips the face altogether.
 * Lookup by name goes through the registered fonts, then the resolver, then the default font.
 */
#include "engine/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/log/log.h"

namespace engine::text {
namespace {

FT_Library Library() {
    // Started once, and a failed start is remembered as null. The library is never shut down, so
    // fonts held by statics can still release their faces at exit.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// The transparent comparator lets FindByName search with a string_view without building a string.
std::map<std::string, std::shared_ptr<Font>, std::less<>>& Registered() {
    static std::map<std::string, std::shared_ptr<Font>, std::less<>> fonts;
    return fonts;
}

// Packs the style in bits 0 to 3, the size in bits 4 to 23 and the character from bit 24 up: 'A'
// (65) at size 16 in Bold is 65 << 24 | 256 | 1.
uint64_t CacheKey(char32_t ch, int size, FontStyle style) {
    return (uint64_t(ch) << 24) | (uint64_t(size & 0xFFFFF) << 4) | uint64_t(style);
}

}  // namespace

const char* Font::kDefaultPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Either handle may be null when Make gave up early. bytes_ is destroyed after this body, so a
// memory face is released while its data still exists.
Font::~Font() {
    if (hbFont_) hb_font_destroy(static_cast<hb_font_t*>(hbFont_));
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

// Reads from bytes when it is given, else from path, which must then not be null. On failure the
// half-built font is freed by its shared_ptr.
std::shared_ptr<Font> Font::Make(std::string name, std::string* bytes, const std::string* path, int faceIndex,
                                 std::string* error) {
    FT_Library lib = Library();
    auto fail = [&](std::string why) -> std::shared_ptr<Font> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!lib) return fail("FreeType could not start");
    std::shared_ptr<Font> font(new Font());
    font->name_ = std::move(name);
    FT_Face face = nullptr;
    FT_Error e;
    if (bytes) {
        // FreeType reads the buffer in place and does not copy it, so the bytes must reach their
        // final home in the font before the face is opened on them.
        font->bytes_ = std::move(*bytes);
        e = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(font->bytes_.data()),
                               FT_Long(font->bytes_.size()), faceIndex, &face);
    } else {
        e = FT_New_Face(lib, path->c_str(), faceIndex, &face);
    }
    if (e != 0 || !face) return fail("not a font file (FreeType error " + std::to_string(e) + ")");
    if (!FT_IS_SCALABLE(face)) {
        // face_ is not set yet, so the destructor would not release this face.
        FT_Done_Face(face);
        return fail("not a scalable font");
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    font->face_ = face;
    // HarfBuzz takes its own reference to the face, which is why the destructor lets go of both
    // handles.
    font->hbFont_ = hb_ft_font_create_referenced(face);
    return font;
}

std::shared_ptr<Font> Font::Load(const std::string& path, std::string* error, int faceIndex) {
    std::string name = path;
    // The directory goes first so that a dot in it cannot cut the name: "fonts.d/title.bold.ttf"
    // becomes "title.bold".
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos) name = name.substr(0, dot);
    return Make(std::move(name), nullptr, &path, faceIndex, error);
}

std::shared_ptr<Font> Font::LoadMemory(std::string name, std::string bytes, std::string* error) {
    return Make(std::move(name), &bytes, nullptr, 0, error);
}

std::shared_ptr<Font> Font::Default() {
    // Tried once per process: a failure is logged once and every later call returns the same null.
    static std::shared_ptr<Font> font = [] {
        std::string error;
        auto f = Load(kDefaultPath, &error);
        if (!f) Log::Error(std::string("default font ") + kDefaultPath + ": " + error);
        return f;
    }();
    return font;
}

static std::function<std::shared_ptr<Font>(std::string_view)>& Resolver() {
    static std::function<std::shared_ptr<Font>(std::string_view)> r;
    return r;
}

// Replaces the earlier resolver; an empty function turns resolving off.
void Font::SetFontResolver(std::function<std::shared_ptr<Font>(std::string_view name)> resolver) {
    Resolver() = std::move(resolver);
}

std::shared_ptr<Font> Font::FindByName(std::string_view name) {
    auto& fonts = Registered();
    if (auto it = fonts.find(name); it != fonts.end()) return it->second;
    if (Resolver() && !name.empty()) {
        if (auto f = Resolver()(name)) {
            // Only a resolved font is stored under the name. A name that falls back to the default
            // is not, so the resolver is asked again next time.
            fonts[std::string(name)] = f;
            return f;
        }
    }
    return Default();
}

void Font::RegisterFont(std::string name, std::shared_ptr<Font> font) {
    // A null font is ignored; a name already in use gets the new font.
    if (font) Registered()[std::move(name)] = std::move(font);
}

bool Font::IsRegistered(std::string_view name) {
    if (Registered().count(std::string(name)) != 0) return true;
    // Called for its side effect: the resolver may find the font and register it. The result is
    // ignored because it may be just the default font.
    FindByName(name);
    return Registered().count(std::string(name)) != 0;
}

std::string Font::familyName() const {
    auto* f = static_cast<FT_Face>(face_);
    return f && f->family_name ? f->family_name : name_;
}

void Font::internal_SetPixelSize(int pixelSize) {
    if (pixelSize == currentSize_) return;
    FT_Set_Pixel_Sizes(static_cast<FT_Face>(face_), 0, FT_UInt(pixelSize));
    // HarfBuzz keeps its own scale, which must be refreshed after the face changes size, or
    // shaping would go on at the old one. currentSize_ starts at 0, so the first request for a
    // real size gets past the test above.
    hb_ft_font_changed(static_cast<hb_font_t*>(hbFont_));
    currentSize_ = pixelSize;
}

// The reference points into the cache and holds until ClearCache or the font's end; adding other
// glyphs does not move it.
const GlyphMetrics& Font::Glyph(char32_t ch, int pixelSize, FontStyle style) {
    if (pixelSize < 1) pixelSize = 1;
    const uint64_t key = CacheKey(ch, pixelSize, style);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    GlyphMetrics m;
    auto* face = static_cast<FT_Face>(face_);
    internal_SetPixelSize(pixelSize);
    m.glyphIndex = FT_Get_Char_Index(face, FT_ULong(ch));
    // Metrics come in 1/64 pixel, so an advance of 704 is 11 pixels. If the glyph fails to load,
    // its zero metrics are cached like any others.
    if (FT_Load_Glyph(face, m.glyphIndex, FT_LOAD_DEFAULT) == 0) {
        const FT_Glyph_Metrics& gm = face->glyph->metrics;
        m.advance = float(face->glyph->advance.x) / 64.0f;
        m.bearingX = float(gm.horiBearingX) / 64.0f;
        m.bearingY = float(gm.horiBearingY) / 64.0f;
        m.width = float(gm.width) / 64.0f;
        m.height = float(gm.height) / 64.0f;
        if (style == FontStyle::Bold || style == FontStyle::BoldAndItalic) {
            // Size 10 adds nothing, 24 adds 1 pixel and 36 adds 2, since 1.5 rounds up. Italic
            // leaves the numbers alone but has its own cache entry.
            const float extra = std::round(float(pixelSize) / 24.0f);
            m.advance += extra;
            m.width += extra;
        }
    }
    return cache_.emplace(key, m).first->second;
}

float Font::Kerning(char32_t left, char32_t right, int pixelSize) {
    auto* face = static_cast<FT_Face>(face_);
    auto* hb = static_cast<hb_font_t*>(hbFont_);
    // Asked once per font: a GPOS or a kern table is enough. Fonts with neither return before any
    // shaping.
    if (hasKerning_ < 0) hasKerning_ = hb_ot_layout_has_positioning(hb_font_get_face(hb)) || FT_HAS_KERNING(face);
    if (!hasKerning_ || left > 0x10FFFF || right > 0x10FFFF) return 0;
    pixelSize = std::clamp(pixelSize, 1, 1 << 20);
    // Each character needs 21 bits and the size fits in the low 22, so the range check and clamp
    // above keep the three parts from overlapping.
    const uint64_t key = (uint64_t(left) << 43) | (uint64_t(right) << 22) | uint64_t(pixelSize);
    if (auto it = kerning_.find(key); it != kerning_.end()) return it->second;
    internal_SetPixelSize(pixelSize);
    const uint32_t pair[2] = {uint32_t(left), uint32_t(right)};
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf32(buf, pair, 2, 0, 2);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(hb, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    float k = 0;
    // Left to right pairs of two glyphs only (a ligature or a right-to-left run keeps its advances).
    if (n == 2 && info[0].cluster == 0 && hb_buffer_get_direction(buf) == HB_DIRECTION_LTR)
        k = float(pos[0].x_advance - hb_font_get_glyph_h_advance(hb, info[0].codepoint)) / 64.0f;
    hb_buffer_destroy(buf);
    return kerning_.emplace(key, k).first->second;
}

// Needs no pixel size, since the character map is the same at every size.
bool Font::HasCharacter(char32_t ch) { return FT_Get_Char_Index(static_cast<FT_Face>(face_), FT_ULong(ch)) != 0; }

// The face holds line metrics for its current size only, so the size is set before reading; sizes
// below 1 count as 1.
float Font::Ascender(int pixelSize) {
    internal_SetPixelSize(std::max(1, pixelSize));
    return float(static_cast<FT_Face>(face_)->size->metrics.ascender) / 64.0f;
}

float Font::Descender(int pixelSize) {
    internal_SetPixelSize(std::max(1, pixelSize));
    return float(static_cast<FT_Face>(face_)->size->metrics.descender) / 64.0f;
}

float Font::LineHeight(int pixelSize) {
    internal_SetPixelSize(std::max(1, pixelSize));
    return float(static_cast<FT_Face>(face_)->size->metrics.height) / 64.0f;
}

// Returns glyphs in HarfBuzz's output order. Their number can differ from the number of
// characters, as ligatures merge and marks may split, so use cluster to get back to the text.
std::vector<ShapedGlyph> Font::Shape(std::string_view utf8, int pixelSize) {
    internal_SetPixelSize(std::max(1, pixelSize));
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, utf8.data(), int(utf8.size()), 0, int(utf8.size()));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(static_cast<hb_font_t*>(hbFont_), buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::vector<ShapedGlyph> out(n);
    for (unsigned i = 0; i < n; ++i) {
        // After shaping, codepoint holds a glyph index and no longer a character.
        out[i].glyphIndex = info[i].codepoint;
        out[i].cluster = info[i].cluster;
        out[i].advance = float(pos[i].x_advance) / 64.0f;
        out[i].offsetX = float(pos[i].x_offset) / 64.0f;
        out[i].offsetY = float(pos[i].y_offset) / 64.0f;
    }
    hb_buffer_destroy(buf);
    return out;
}

}  // namespace engine::text
