#include "util/json/json_text.h"

#include <cstdint>
#include <cstdio>

namespace util::json {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

std::string ScalarText(const Value& v) {
    switch (v.type()) {
        case Value::value_t::string: return v.get_ref<const std::string&>();
        case Value::value_t::boolean: return v.get<bool>() ? "True" : "False";
        case Value::value_t::number_integer: return std::to_string(v.get<int64_t>());
        case Value::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
        case Value::value_t::number_float: return v.dump();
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
            const size_t len = Utf8SequenceLength(text, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.substr(i, len));
                i += len;
            }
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
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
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

void TextWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!kinds_.empty()) {
        if (firstFlags_.back() == '0') out_ += ", ";
        firstFlags_.back() = '0';
    }
}

void TextWriter::BeginArray() {
    BeforeValue();
    out_ += "[ ";
    kinds_.push_back('a');
    firstFlags_.push_back('1');
}

void TextWriter::EndArray() {
    out_ += " ]";
    kinds_.pop_back();
    firstFlags_.pop_back();
}

void TextWriter::BeginObject() {
    BeforeValue();
    out_.push_back('{');
    kinds_.push_back('o');
    firstFlags_.push_back('1');
}

void TextWriter::EndObject() {
    out_.push_back('}');
    kinds_.pop_back();
    firstFlags_.pop_back();
}

void TextWriter::Key(std::string_view name) {
    BeforeValue();
    AppendString(out_, name);
    out_.push_back(':');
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
