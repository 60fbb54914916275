/*
 * Produces JSON text in two ways that share AppendString for quoting. AppendValue walks a finished
 * tree recursively, while TextWriter emits pieces as its caller supplies them and tracks where
 * commas belong. Raw joins the two by placing a tree inside the incremental output.
 */
#include "util/json/json_text.h"

#include <cstdint>

#include "util/text/hex.h"
#include "util/text/number.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

namespace util::json {
namespace {

// Null falls to the default and gives empty text. Arrays and objects would as well, but
// AppendValue handles those before calling this.
std::string ScalarText(const Value& v) {
    switch (v.type()) {
        case Value::value_t::string: return v.get_ref<const std::string&>();
        case Value::value_t::boolean: return std::string(text::BoolText(v.get<bool>()));
        case Value::value_t::number_integer: return text::FormatInt(v.get<int64_t>());
        case Value::value_t::number_unsigned: return text::FormatUInt(v.get<uint64_t>());
        case Value::value_t::number_float: return text::FormatDouble(v.get<double>());
        default: return {};
    }
}

}  // namespace

void AppendString(std::string& out, std::string_view text) {
    out.push_back('"');
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            // The decoder moves i past the bytes it consumed, which is why this branch skips the
            // ++i below.
            util::text::AppendUtf8(out, util::text::DecodeUtf8At(text, i));  // invalid bytes become U+FFFD
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out.push_back(util::text::HexDigit(u >> 4));
                    out.push_back(util::text::HexDigit(u));
                } else {
                    out.push_back(c);
                }
        }
        ++i;
    }
    out.push_back('"');
}

void AppendValue(std::string& out, const Value& value) {
    if (value.is_array()) {
        out += "[ ";
        bool first = true;
        for (const auto& e : value) {
            if (!first) out += ", ";
            first = false;
            AppendValue(out, e);
        }
        out += " ]";
    } else if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        for (const auto& [k, v] : value.items()) {
            if (!first) out += ", ";
            first = false;
            AppendString(out, k);
            out.push_back(':');
            AppendValue(out, v);
        }
        out.push_back('}');
    } else {
        AppendString(out, ScalarText(value));
    }
}

std::string Write(const Value& value) {
    std::string out;
    AppendValue(out, value);
    return out;
}

// Writes the separator due before an element. A value right after its key needs none, because Key
// has already placed the comma for the whole member. Otherwise the innermost container's flag
// decides: '1' means still empty, '0' means a comma is needed. At top level nothing is written.
void TextWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!firstFlags_.empty()) {
        if (firstFlags_.back() == '0') out_ += ", ";
        firstFlags_.back() = '0';
    }
}

void TextWriter::BeginArray() {
    BeforeValue();
    out_ += "[ ";
    // Pushed after BeforeValue has marked the parent as non-empty, so the parent's next element
    // gets its comma once this container closes.
    firstFlags_.push_back('1');
}

void TextWriter::EndArray() {
    out_ += " ]";
    // Needs a matching BeginArray, since pop_back on an empty string is undefined.
    firstFlags_.pop_back();
}

void TextWriter::BeginObject() {
    BeforeValue();
    out_.push_back('{');
    firstFlags_.push_back('1');
}

void TextWriter::EndObject() {
    out_.push_back('}');
    firstFlags_.pop_back();
}

void TextWriter::Key(std::string_view name) {
    BeforeValue();
    AppendString(out_, name);
    out_.push_back(':');
    // Makes the next value follow the colon directly: Key a, String 1, Key b, String 2 inside an
    // object gives {"a":"1", "b":"2"}.
    afterKey_ = true;
}

void TextWriter::String(std::string_view text) {
    BeforeValue();
    AppendString(out_, text);
}

void TextWriter::Raw(const Value& value) {
    BeforeValue();
    AppendValue(out_, value);
}

}  // namespace util::json
