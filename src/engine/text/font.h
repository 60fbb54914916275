#pragma once
// Fonts (FreeType faces) with a glyph metrics cache, and HarfBuzz shaping.
//
// A Font is a face of a .ttf/.otf/.ttc file, loaded once and shared. Metrics are asked for at a
// pixel size and a style; the first request of a (character, size, style) loads the glyph through
// FreeType, later ones are answered by the cache. Bold is FreeType's synthetic emboldening (the
// advance grows by size/24 rounded, as FT_GlyphSlot_Embolden does); italic is a shear that changes
// no advance.
//
// Font::Default() is the CJK font of fonts-wqy-microhei (/usr/share/fonts/truetype/wqy/
// wqy-microhei.ttc); Font::FindByName("Arial") falls back to it for names with no file, so any
// label can measure Chinese text.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::text {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct GlyphMetrics {
    uint32_t glyphIndex = 0;  // 0: the font has no glyph for the character (it draws .notdef)
    float advance = 0;        // pixels
    float bearingX = 0;       // left edge of the bitmap from the pen
    float bearingY = 0;       // top edge of the bitmap above the baseline
    float width = 0;          // bitmap size
    float height = 0;
};

struct ShapedGlyph {
    uint32_t glyphIndex = 0;
    uint32_t cluster = 0;  // byte offset of the character in the shaped text
    float advance = 0, offsetX = 0, offsetY = 0;
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Null (and *error set) when the file is missing or not a font.
    static std::shared_ptr<Font> Load(const std::string& path, std::string* error = nullptr, int faceIndex = 0);
    // From bytes in memory (a font asset of a bundle); the bytes are copied.
    static std::shared_ptr<Font> LoadMemory(std::string name, std::string bytes, std::string* error = nullptr);
    static std::shared_ptr<Font> Default();
    static const char* kDefaultPath;
    // A font registered under a name (RegisterFont), else the default font (null only when the
    // default font file is missing).
    static std::shared_ptr<Font> FindByName(std::string_view name);
    static void RegisterFont(std::string name, std::shared_ptr<Font> font);
    // Finds fonts that are not registered yet (the resource layer: font files of the game); a found
    // font is registered under the name.
    static void SetFontResolver(std::function<std::shared_ptr<Font>(std::string_view name)> resolver);
    static bool IsRegistered(std::string_view name);

    const std::string& name() const { return name_; }
    std::string familyName() const;

    // Metrics of one character; cached.
    const GlyphMetrics& Glyph(char32_t ch, int pixelSize, FontStyle style = FontStyle::Normal);
    bool HasCharacter(char32_t ch);
    // The kerning of a pair at a size in pixels (to add to the left character's advance): what
    // HarfBuzz's shaping of the pair gives beyond the plain advance (the font's GPOS or kern table).
    // 0 for fonts without positioning data; cached per pair and size.
    float Kerning(char32_t left, char32_t right, int pixelSize);
    // Line metrics at a pixel size (ascender positive, descender negative).
    float Ascender(int pixelSize);
    float Descender(int pixelSize);
    float LineHeight(int pixelSize);  // ascender - descender + line gap

    // HarfBuzz shaping of a UTF-8 run (for the renderer: glyph ids and positions).
    std::vector<ShapedGlyph> Shape(std::string_view utf8, int pixelSize);

    size_t cachedGlyphs() const { return cache_.size(); }
    void ClearCache() { cache_.clear(); }

    // Engine internals: the FreeType face (FT_Face), for benchmarks and the renderer.
    void* internal_Face() const { return face_; }
    void internal_SetPixelSize(int pixelSize);

private:
    Font() = default;
    static std::shared_ptr<Font> Make(std::string name, std::string* bytes, const std::string* path, int faceIndex,
                                      std::string* error);
    std::string name_;
    std::string bytes_;  // kept alive for memory faces
    void* face_ = nullptr;  // FT_Face
    void* hbFont_ = nullptr;  // hb_font_t
    int currentSize_ = 0;
    std::unordered_map<uint64_t, GlyphMetrics> cache_;
    int hasKerning_ = -1;  // unknown until first asked
    std::unordered_map<uint64_t, float> kerning_;
};

}  // namespace engine::text
