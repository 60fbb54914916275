#pragma once
// Reading result cells, shared by the storage classes.
#include <sqlite3.h>

#include <string>

namespace storage {

// A cell read as text; NULL reads as the empty text.
inline std::string CellText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (!text) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

}  // namespace storage
