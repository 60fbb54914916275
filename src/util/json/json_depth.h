#pragma once
// Nesting depth of a JSON text, measured before parsing it: nlohmann's parser, copies and the code
// that walks a document recurse once per level, so a text nested thousands of levels deep would
// overflow the stack. Strings are skipped (with their escapes), and comments when allowed.
#include <cstddef>
#include <string_view>

namespace util::json {

// Whether arrays and objects in `text` nest deeper than maxDepth. When they do and offset is given,
// *offset is the byte offset of the bracket that goes past the limit.
bool NestsDeeperThan(std::string_view text, size_t maxDepth, bool allowComments = false, size_t* offset = nullptr);

}  // namespace util::json
