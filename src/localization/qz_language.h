#pragma once
// QZLanguage: a table of texts in the key-value text format, one "key = value" per line.
//
// Reading (Load): lines are split at LF (a CR before it is trimmed away); each line is split at
// every "="; lines without "=" are skipped; key and value are the first two parts, trimmed of
// Unicode white space, further parts are dropped. A key seen again keeps its first value (the
// error "存在相同的key={0}" is logged). A leading byte-order mark is ignored and invalid UTF-8
// becomes U+FFFD, so whatever was stored reads back as valid text.
// Writing (GetFormatString): "key = value" and LF per entry, in table order.
//
// Used for the language tables and for the resource version and size files.
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/text/format.h"

class QZLanguage {
public:
    using Entry = std::pair<std::string, std::string>;
    static constexpr std::string_view kLineSeparator = "\n";

    QZLanguage() = default;
    // An empty table, then Load(text).
    explicit QZLanguage(std::optional<std::string_view> text);
    explicit QZLanguage(const char* text) { Load(text); }

    // Clears the table; with no text returns false, otherwise parses it and returns true (also
    // for a text without a single usable line). A null pointer is no text.
    bool Load(std::optional<std::string_view> text);
    bool Load(const char* text) { return Load(text ? std::optional<std::string_view>(text) : std::nullopt); }

    // The translation of the trimmed key (the key itself when it has no value) with the arguments
    // put in its placeholders. A template whose "{" count differs from the argument count, or
    // that does not format, is logged and returned unformatted. An empty key gives "".
    std::string Get(std::string_view key, std::span<const util::text::FormatArg> args) const;
    std::string Get(std::string_view key, std::initializer_list<util::text::FormatArg> args = {}) const;

    // Entries of `other`, in its order, whose key is missing here or whose value differs.
    std::vector<Entry> Diff(const QZLanguage& other) const;

    // The whole table as key-value text.
    std::string GetFormatString() const;

    // Table access. Set replaces a value in its place or appends a new entry.
    const std::string* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // The value, or the empty text when the key is missing.
    std::string GetValue(std::string_view key) const;
    void Set(std::string_view key, std::string_view value);
    bool Remove(std::string_view key);
    void Clear();
    std::size_t size() const { return mDictionary.size(); }
    bool empty() const { return mDictionary.empty(); }
    const std::vector<Entry>& entries() const { return mDictionary; }

    // Files. LoadFile: no result when the file cannot be read (a missing file is not an error
    // worth a message: `error` stays empty then). SaveFile writes UTF-8, with a byte-order mark
    // when asked, through a temporary file renamed over the target, so a reader never sees half a
    // table; parent folders are created.
    static std::optional<QZLanguage> LoadFile(const std::filesystem::path& path, std::string* error = nullptr);
    bool SaveFile(const std::filesystem::path& path, bool byteOrderMark, std::string* error = nullptr) const;

    bool operator==(const QZLanguage& other) const { return mDictionary == other.mDictionary; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Adds an entry unless the key exists; false then.
    bool AddNew(std::string_view key, std::string_view value);
    static std::size_t GetCountOfChar(std::string_view text, char ch);

    std::vector<Entry> mDictionary;  // in insertion order
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> mIndex;  // key -> position
};
