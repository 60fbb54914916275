#pragma once
// SQL text and result cells, shared by the storage classes.
#include <sqlite3.h>

#include <string>
#include <string_view>

namespace storage {

// `text` between two `quote` characters, every `quote` inside doubled: a literal (') or an
// identifier (") that no content can break out of.
inline std::string QuoteSql(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    for (char c : text) {
        if (c == quote) out.push_back(quote);
        out.push_back(c);
    }
    out.push_back(quote);
    return out;
}

// A cell read as text; NULL reads as the empty text.
inline std::string CellText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (!text) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

}  // namespace storage
