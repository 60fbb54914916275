#pragma once
// Text layout shared by Text, TextMesh and the renderer.
//
// Layout(text, settings) turns a label into positioned glyphs and lines:
//   - rich text (settings.richText): the tags <b>, <i>, <size=N>, <color=#RRGGBB[AA]|name> and their
//     closing tags are taken out of the laid-out text; an unknown or unbalanced tag stays as text;
//   - wrapping (HorizontalWrap::Wrap) at settings.width: Latin words break at spaces (a word wider
//     than the line breaks between characters), CJK text between any two characters except before
//     closing punctuation (，。、！？：；）」』》… and the like) and after opening punctuation;
//     '\n' always breaks;
//   - vertical truncation (VerticalWrap::Truncate) drops the lines below settings.height (the first
//     line is always kept);
//   - alignment inside the rectangle; best fit shrinks the size (from maxSize down to minSize) until
//     the text fits.
//
// Coordinates: pixels, origin at the top-left corner of the rectangle, x to the right, y up (so lines
// go to negative y). LaidGlyph::x/baseline are the pen position: a renderer draws the glyph's bitmap
// at (x + bearingX, baseline + bearingY) downwards, width x height, and gets the bitmap of
// glyphIndex from LaidGlyph::font at LaidGlyph::size. Spaces and line breaks produce no glyph.
// Glyphs are in text order; LaidGlyph::charIndex is the index (in UTF-16 units) of the character in
// the text without tags, sourceByte its byte offset in the original text.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/text/font.h"

namespace engine::text {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
enum class HorizontalWrap { Wrap = 0, Overflow = 1 };
enum class VerticalWrap { Truncate = 0, Overflow = 1 };

struct TextSettings {
    std::shared_ptr<Font> font;  // null: Font::Default()
    int fontSize = 14;
    FontStyle style = FontStyle::Normal;
    float lineSpacing = 1.0f;
    bool richText = true;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrap horizontalOverflow = HorizontalWrap::Wrap;
    VerticalWrap verticalOverflow = VerticalWrap::Truncate;
    float width = 0;   // the rectangle; 0 width with Wrap wraps nothing
    float height = 0;
    glm::vec4 color{0, 0, 0, 1};
    bool bestFit = false;
    int minSize = 10;
    int maxSize = 40;
};

struct LaidGlyph {
    char32_t ch = 0;
    uint32_t glyphIndex = 0;
    int charIndex = 0;
    int sourceByte = 0;
    int line = 0;
    int size = 0;
    FontStyle style = FontStyle::Normal;
    glm::vec4 color{0, 0, 0, 1};
    float x = 0, baseline = 0;
    float advance = 0, bearingX = 0, bearingY = 0, width = 0, height = 0;
    Font* font = nullptr;
};

struct TextLine {
    int firstGlyph = 0;
    int glyphCount = 0;
    float width = 0;
    float top = 0;       // y of the line's top (<= 0)
    float height = 0;
    float baseline = 0;
};

struct TextLayoutResult {
    std::vector<LaidGlyph> glyphs;
    std::vector<TextLine> lines;
    float width = 0;   // widest line
    float height = 0;  // all lines, spacing included
    int fontSize = 0;  // after best fit
    bool truncated = false;
    std::string plainText;  // the text without tags
};

TextLayoutResult Layout(std::string_view text, const TextSettings& settings);

// The width of the text on one line per '\n' (no wrapping), and the height when wrapped at
// settings.width (Overflow: unwrapped). Real glyph metrics.
float PreferredWidth(std::string_view text, const TextSettings& settings);
float PreferredHeight(std::string_view text, const TextSettings& settings);

// The text with rich-text tags removed (what is measured).
std::string StripRichText(std::string_view text);

// Break rules (exposed for tests).
bool IsCjk(char32_t ch);
bool NoBreakBefore(char32_t ch);
bool NoBreakAfter(char32_t ch);

}  // namespace engine::text
