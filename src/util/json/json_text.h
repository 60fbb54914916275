#pragma once
// The shell's JSON text layout for everything it writes for the scripts and the platform code:
//   arrays  "[ " + elements joined by ", " + " ]"   (empty: "[  ]")
//   objects "{" + members joined by ", " + "}"       (empty: "{}"), each member "name":value
// Every scalar is written as a JSON string: texts as they are, integers in decimal, floats in
// the general format of a 64-bit float, booleans as "True"/"False", null as the empty text.
// Non-ASCII characters are written as UTF-8; invalid UTF-8 becomes U+FFFD.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace util::json {

using Value = nlohmann::ordered_json;

std::string Write(const Value& value);
void AppendValue(std::string& out, const Value& value);

// Appends `text` as a quoted JSON string.
void AppendString(std::string& out, std::string_view text);

// Incremental writer in the same layout, for callers that produce rows without building a tree.
class TextWriter {
public:
    void BeginArray();
    void EndArray();
    void BeginObject();
    void EndObject();
    void Key(std::string_view name);      // inside an object, before its value
    void String(std::string_view text);   // a value
    void Raw(const Value& value);         // a value built as a tree
    const std::string& str() const { return out_; }
    std::string Take() { return std::move(out_); }

private:
    void BeforeValue();
    std::string out_;
    // One entry per open container: true while it has no element yet.
    std::string firstFlags_;
    bool afterKey_ = false;
};

}  // namespace util::json
