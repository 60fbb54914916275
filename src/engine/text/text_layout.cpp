/*
 * Turns a label into positioned glyphs in three steps: tags are resolved into a flat list of
 * characters that carry their own size, style and colour; the characters are measured, split into
 * lines and stacked downwards from y = 0; the finished lines are shifted to the requested corner
 * of the box. Layout runs these steps in order, repeating the first two per candidate size for
 * best fit, and the measuring functions call it with altered settings.
 */
#include "engine/text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "util/text/utf.h"

namespace engine::text {
namespace {

// srcByte counts bytes in the tagged text, charIndex UTF-16 units in the untagged one: after an
// opening b tag and a two-byte "é", the next character has srcByte 5 and charIndex 1. advance
// stays 0 until LayoutAt measures it.
struct Char {
    char32_t cp;
    int srcByte;
    int charIndex;
    int size;
    FontStyle style;
    glm::vec4 color;
    float advance = 0;
};

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool ParseColor(std::string_view v, glm::vec4& out) {
    static const struct {
        const char* name;
        glm::vec4 c;
    } kNames[] = {{"red", {1, 0, 0, 1}},     {"green", {0, 0.5f, 0, 1}},     {"blue", {0, 0, 1, 1}},
                  {"white", {1, 1, 1, 1}},   {"black", {0, 0, 0, 1}},        {"yellow", {1, 1, 0, 1}},
                  {"cyan", {0, 1, 1, 1}},    {"magenta", {1, 0, 1, 1}},      {"grey", {0.5f, 0.5f, 0.5f, 1}},
                  {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}, {"lime", {0, 1, 0, 1}}};
    if (!v.empty() && v.front() == '"' && v.size() >= 2 && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        std::string_view hex = v.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return false;
        // strtoul stops quietly at a bad digit, so the digits are checked first; otherwise
        // "#12G456" would pass as a colour.
        for (char c : hex)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // Turns hex pair i into 0..1: "#FF8000" gives 1, 128/255 (about 0.5) and 0, and without a
        // fourth pair alpha is 1.
        auto byte = [&](int i) { return float(std::strtoul(std::string(hex.substr(i * 2, 2)).c_str(), nullptr, 16)) / 255.0f; };
        out = {byte(0), byte(1), byte(2), hex.size() == 8 ? byte(3) : 1.0f};
        return true;
    }
    for (const auto& n : kNames)
        if (v == n.name) {
            out = n.c;
            return true;
        }
    return false;
}

struct Tag {
    enum Kind { B, I, Size, Color } kind;
    bool closing;
    int size = 0;
    glm::vec4 color{};
    size_t length;
};

// A tag at text[pos] ('<'), or false.
bool ParseTag(std::string_view text, size_t pos, Tag& tag) {
    size_t end = text.find('>', pos);
    if (end == std::string_view::npos) return false;
    std::string_view body = text.substr(pos + 1, end - pos - 1);
    tag.length = end - pos + 1;
    tag.closing = !body.empty() && body[0] == '/';
    if (tag.closing) body.remove_prefix(1);
    std::string_view name = body, value;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
        name = body.substr(0, eq);
        value = body.substr(eq + 1);
    }
    if (name == "b") tag.kind = Tag::B;
    else if (name == "i") tag.kind = Tag::I;
    else if (name == "size") tag.kind = Tag::Size;
    else if (name == "color") tag.kind = Tag::Color;
    else return false;
    if (tag.closing) return value.empty() && body == name;
    // Comparing body with name refuses a bare '=' too: a body of "b=" has an empty value, so the
    // value test alone would accept it.
    if (tag.kind == Tag::B || tag.kind == Tag::I) return value.empty() && body == name;
    if (tag.kind == Tag::Size) {
        // At most four digits keeps atoi far from overflow; zero is refused below, and Parse cuts
        // sizes over 1024 down to that.
        if (value.empty() || value.size() > 4) return false;
        for (char c : value)
            if (c < '0' || c > '9') return false;
        tag.size = std::atoi(std::string(value).c_str());
        return tag.size > 0;
    }
    return ParseColor(value, tag.color);
}

// Balanced tags only: a tag is taken out when its closing tag follows (or, for an opening tag at the
// end with no close, it stays text, as the engine shows it).
std::vector<Char> Parse(std::string_view text, const TextSettings& s, int baseSize, std::string* plain) {
    // Two passes are needed because an opening tag counts only if its closing tag turns up later.
    // The first marks paired positions in isTag, the second applies the marked tags and emits
    // everything else as characters.
    std::vector<Char> out;
    struct Open {
        Tag tag;
        size_t at;
    };
    // First pass: which tag positions are paired.
    std::vector<bool> isTag(text.size() + 1, false);
    if (s.richText) {
        std::vector<Open> stack;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '<') continue;
            Tag t;
            if (!ParseTag(text, i, t)) continue;
            if (!t.closing) {
                stack.push_back({t, i});
            } else if (!stack.empty() && stack.back().tag.kind == t.kind) {
                // Only the innermost open tag can be closed: if b and then i are opened and b is
                // closed first, nothing is popped and all three tags stay as text.
                isTag[stack.back().at] = true;
                isTag[i] = true;
                stack.pop_back();
            }
            i += t.length - 1;
        }
    }
    struct State {
        int size;
        bool bold, italic;
        glm::vec4 color;
    };
    // The bottom entry is the label's own look and is never popped. Each opening tag pushes a
    // changed copy of the top, so nested tags add up and closing one restores the look before it.
    std::vector<State> states{{baseSize, s.style == FontStyle::Bold || s.style == FontStyle::BoldAndItalic,
                               s.style == FontStyle::Italic || s.style == FontStyle::BoldAndItalic, s.color}};
    int charIndex = 0;
    for (size_t i = 0; i < text.size();) {
        if (isTag[i]) {
            Tag t;
            ParseTag(text, i, t);
            if (t.closing) {
                if (states.size() > 1) states.pop_back();
            } else {
                State st = states.back();
                if (t.kind == Tag::B) st.bold = true;
                else if (t.kind == Tag::I) st.italic = true;
                else if (t.kind == Tag::Size) st.size = std::max(1, std::min(t.size, 1024));
                else st.color = t.color;
                states.push_back(st);
            }
            i += t.length;
            continue;
        }
        size_t start = i;
        char32_t cp = util::text::DecodeUtf8At(text, i);
        if (plain) plain->append(text.substr(start, i - start));
        const State& st = states.back();
        FontStyle style = st.bold ? (st.italic ? FontStyle::BoldAndItalic : FontStyle::Bold)
                                  : (st.italic ? FontStyle::Italic : FontStyle::Normal);
        out.push_back({cp, int(start), charIndex, st.size, style, st.color});
        // Characters beyond 0xFFFF take a surrogate pair in UTF-16 and so count as two.
        charIndex += cp > 0xFFFF ? 2 : 1;
    }
    return out;
}

// May a line break between a and b (a before b)?
bool CanBreakBetween(char32_t a, char32_t b) {
    // A space allows a break whatever follows, even closing punctuation. Otherwise the two
    // forbidding sets beat the CJK rule: 漢 and 字 may be parted, 字 and 。 may not.
    if (IsSpace(a)) return true;
    if (NoBreakBefore(b) || NoBreakAfter(a)) return false;
    return IsCjk(a) || IsCjk(b);
}

TextLayoutResult LayoutAt(const std::vector<Char>& chars0, const TextSettings& s, Font& font, int size,
                          bool wrap) {
    TextLayoutResult r;
    r.fontSize = size;
    std::vector<Char> chars = chars0;
    for (size_t i = 0; i < chars.size(); ++i) {
        Char& c = chars[i];
        if (c.cp == '\n' || c.cp == '\r') continue;
        c.advance = font.Glyph(c.cp, c.size, c.style).advance;
        // Kerning with the next character of the same size and style (ideographs are not kerned).
        if (i + 1 < chars.size()) {
            const Char& next = chars[i + 1];
            if (next.size == c.size && next.style == c.style && !IsSpace(next.cp) && !IsSpace(c.cp) &&
                next.cp != '\n' && next.cp != '\r' && !(IsCjk(c.cp) && IsCjk(next.cp)))
                c.advance += font.Kerning(c.cp, next.cp, c.size);
        }
    }
    const float maxWidth = s.width;
    struct LineSpan {
        size_t begin, end;  // [begin, end) characters; end excludes the break
        float width;
    };
    std::vector<LineSpan> spans;
    size_t lineStart = 0;
    float width = 0;
    size_t breakAt = 0;  // index of the first character of the next line when breaking at the last chance
    float widthAtBreak = 0;
    // Trailing spaces stay in the line's range but not in its width, so they do not shift centred
    // or right-aligned text.
    auto trimmedWidth = [&](size_t b, size_t e) {
        float w = 0;
        size_t last = e;
        while (last > b && IsSpace(chars[last - 1].cp)) --last;
        for (size_t k = b; k < last; ++k) w += chars[k].advance;
        return w;
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t cp = chars[i].cp;
        if (cp == '\n') {
            spans.push_back({lineStart, i, trimmedWidth(lineStart, i)});
            lineStart = i + 1;
            width = 0;
            breakAt = 0;
            continue;
        }
        if (cp == '\r') continue;
        if (i > lineStart && CanBreakBetween(chars[i - 1].cp, cp)) {
            breakAt = i;
            widthAtBreak = width;
        }
        const float next = width + chars[i].advance;
        // With every advance 10 and a width of 35, "ab cd" reaches 30 after the space; 'c' would
        // make 40, so the line is cut at index 3 and is 20 wide. Spaces never trigger a cut and
        // may hang over the edge. The i > lineStart test gives each wrapped line at least one
        // character, so a very narrow box still makes progress.
        if (wrap && maxWidth > 0 && i > lineStart && !IsSpace(cp) && next > maxWidth + 0.001f) {
            // breakAt goes back to 0 with each new line, which is never above lineStart, so a line
            // without a break chance is cut inside the word at i.
            size_t cut = breakAt > lineStart ? breakAt : i;
            spans.push_back({lineStart, cut, trimmedWidth(lineStart, cut)});
            lineStart = cut;
            // Spaces at the start of a wrapped line are dropped.
            while (lineStart < i && IsSpace(chars[lineStart].cp)) ++lineStart;
            width = 0;
            for (size_t k = lineStart; k < i; ++k) width += chars[k].advance;
            breakAt = 0;
            (void)widthAtBreak;
        }
        width += chars[i].advance;
    }
    // Pushed unconditionally, so empty text still gives one line, and text ending in '\n' gets a
    // last empty one.
    spans.push_back({lineStart, chars.size(), trimmedWidth(lineStart, chars.size())});

    // Vertical placement.
    float y = 0;
    const float spacing = std::isfinite(s.lineSpacing) ? s.lineSpacing : 1.0f;
    for (size_t li = 0; li < spans.size(); ++li) {
        int maxSize = size;
        bool any = false;
        for (size_t k = spans[li].begin; k < spans[li].end; ++k) {
            // The first character replaces the base size instead of competing with it: a line
            // wholly in size 10 under a base of 14 is as tall as size 10. Only an empty line uses
            // the base.
            maxSize = any ? std::max(maxSize, chars[k].size) : chars[k].size;
            any = true;
        }
        TextLine line;
        line.height = font.LineHeight(maxSize) * spacing;
        line.top = y;
        line.baseline = y - font.Ascender(maxSize);
        line.width = spans[li].width;
        if (s.verticalOverflow == VerticalWrap::Truncate && li > 0 && s.height > 0 &&
            -(y - font.LineHeight(maxSize)) > s.height + 0.001f) {
            r.truncated = true;
            break;
        }
        line.firstGlyph = int(r.glyphs.size());
        float x = 0;
        for (size_t k = spans[li].begin; k < spans[li].end; ++k) {
            const Char& c = chars[k];
            if (c.cp == '\r') continue;
            if (!IsSpace(c.cp)) {
                const GlyphMetrics& m = font.Glyph(c.cp, c.size, c.style);
                LaidGlyph g;
                g.ch = c.cp;
                g.glyphIndex = m.glyphIndex;
                g.charIndex = c.charIndex;
                g.sourceByte = c.srcByte;
                g.line = int(r.lines.size());
                g.size = c.size;
                g.style = c.style;
                g.color = c.color;
                g.x = x;
                g.baseline = line.baseline;
                g.advance = m.advance;
                g.bearingX = m.bearingX;
                g.bearingY = m.bearingY;
                g.width = m.width;
                g.height = m.height;
                // A plain pointer that keeps nothing alive: the font has to outlive the result.
                g.font = &font;
                r.glyphs.push_back(g);
            }
            // c.advance includes kerning, while the advance stored in the glyph is the bare
            // metric.
            x += c.advance;
        }
        line.glyphCount = int(r.glyphs.size()) - line.firstGlyph;
        r.lines.push_back(line);
        r.width = std::max(r.width, line.width);
        y -= line.height;
    }
    r.height = -y;
    return r;
}

void Align(TextLayoutResult& r, const TextSettings& s) {
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, giving column 2 and
    // row 1. The shifts are added in place, so a result may be aligned only once.
    const int a = int(s.alignment);
    const int col = a % 3, row = a / 3;
    const float boxH = s.height;
    float dy = 0;
    // y points up, so moving down is negative: text 40 high in a box of 100 moves by -30 for the
    // middle and -60 for the bottom. Taller text than the box sticks out at the top.
    if (row == 1) dy = -(boxH - r.height) / 2;
    else if (row == 2) dy = -(boxH - r.height);
    for (auto& line : r.lines) {
        float dx = 0;
        if (col == 1) dx = (s.width - line.width) / 2;
        else if (col == 2) dx = s.width - line.width;
        for (int g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
            r.glyphs[g].x += dx;
            r.glyphs[g].baseline += dy;
        }
        line.top += dy;
        line.baseline += dy;
    }
}

Font* ResolveFont(const TextSettings& s, std::shared_ptr<Font>& hold) {
    hold = s.font ? s.font : Font::Default();
    return hold.get();
}

}  // namespace

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

bool NoBreakBefore(char32_t c) {
    static constexpr std::u32string_view kSet =
        U"!%),.:;?]}¢°·’\"†‡›℃∶、。〃〆〕〗〞﹚﹜！＂％＇），．：；？］｝～–—•〉》」︰︱︲︳﹐﹑﹒﹓﹔﹕﹖﹘︶︸︺︼︾﹀﹂﹗｜､』】〙〟｠｣ヽヾーァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎゕゖㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ々〻‐゠〜～‼⁇⁈⁉・…";
    return kSet.find(c) != std::u32string_view::npos;
}

bool NoBreakAfter(char32_t c) {
    static constexpr std::u32string_view kSet = U"$(£¥·‘\"〈《「『【〔〖〝﹙﹛＄（．［｛￡￥〘｟｢";
    return kSet.find(c) != std::u32string_view::npos;
}

std::string StripRichText(std::string_view text) {
    TextSettings s;
    std::string plain;
    Parse(text, s, s.fontSize, &plain);
    return plain;
}

TextLayoutResult Layout(std::string_view text, const TextSettings& s) {
    std::shared_ptr<Font> hold;
    Font* font = ResolveFont(s, hold);
    if (!font) return {};
    const bool wrap = s.horizontalOverflow == HorizontalWrap::Wrap;
    std::string plain;
    if (!s.bestFit) {
        int size = std::clamp(s.fontSize, 1, 1024);
        auto chars = Parse(text, s, size, &plain);
        TextLayoutResult r = LayoutAt(chars, s, *font, size, wrap);
        r.plainText = std::move(plain);
        Align(r, s);
        return r;
    }
    int hi = std::clamp(s.maxSize, 1, 1024), lo = std::clamp(s.minSize, 1, hi);
    // For wrapped text only the height is judged, since its lines are already broken at the width.
    // A side of 0 sets no limit.
    auto fits = [&](const TextLayoutResult& r) {
        return !r.truncated && (s.height <= 0 || r.height <= s.height + 0.001f) &&
               (wrap || s.width <= 0 || r.width <= s.width + 0.001f);
    };
    TextLayoutResult best;
    bool have = false;
    // Takes the first size that fits, going down, and accepts lo even if it does not fit. Parsing
    // is repeated because untagged characters take the candidate size, whereas text inside a size
    // tag keeps its own.
    for (int size = hi; size >= lo; --size) {
        plain.clear();
        auto chars = Parse(text, s, size, &plain);
        TextSettings probe = s;
        // Truncation would drop the lines that do not fit and make the height look smaller, so the
        // trial lets them overflow; the accepted size is laid out again with the caller's setting.
        probe.verticalOverflow = VerticalWrap::Overflow;
        TextLayoutResult r = LayoutAt(chars, probe, *font, size, wrap);
        if (fits(r) || size == lo) {
            r = LayoutAt(chars, s, *font, size, wrap);
            r.plainText = plain;
            best = std::move(r);
            have = true;
            break;
        }
    }
    if (!have) return {};
    Align(best, s);
    return best;
}

float PreferredWidth(std::string_view text, const TextSettings& s) {
    TextSettings t = s;
    t.horizontalOverflow = HorizontalWrap::Overflow;
    t.verticalOverflow = VerticalWrap::Overflow;
    // Best fit would shrink the text to the present box, so the width is measured at fontSize
    // instead.
    t.bestFit = false;
    return Layout(text, t).width;
}

float PreferredHeight(std::string_view text, const TextSettings& s) {
    TextSettings t = s;
    t.verticalOverflow = VerticalWrap::Overflow;
    t.bestFit = false;
    return Layout(text, t).height;
}

}  // namespace engine::text
