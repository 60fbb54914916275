/*
 * Scans the text once with a bracket counter and no recursion, so the check itself uses constant
 * stack. It does not validate: with maxDepth 1, "[[1]]" stops at offset 1.
 */
#include "util/json/json_depth.h"

namespace util::json {

bool NestsDeeperThan(std::string_view text, size_t maxDepth, bool allowComments, size_t* offset) {
    size_t depth = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                if (offset) *offset = i;
                return true;
            }
        } else if (c == ']' || c == '}') {
            // A stray closer is ignored; decrementing at 0 would wrap the unsigned counter.
            if (depth > 0) --depth;
        } else if (allowComments && c == '/' && i + 1 < n) {
            if (text[i + 1] == '/') {
                while (i < n && text[i] != '\n') ++i;
            } else if (text[i + 1] == '*') {
                const size_t end = text.find("*/", i + 2);
                // Stops on the closing '/', which the loop's ++i then passes.
                i = end == std::string_view::npos ? n : end + 1;
            }
        }
    }
    return false;
}

}  // namespace util::json
