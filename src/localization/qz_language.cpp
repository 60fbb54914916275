/*
 * Keeps a translation table in file order and fills in its texts' placeholders. Entries live in
 * the vector mDictionary, while mIndex maps each key to its position there, so every change must
 * update both. Load parses "key = value" lines into them through AddNew, Get looks a key up and
 * formats the result, and GetFormatString writes the lines back for SaveFile.
 */
#include "localization/qz_language.h"

#include <system_error>

#include "engine/log/log.h"
#include "util/file/atomic_file.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

QZLanguage::QZLanguage(std::optional<std::string_view> text) { Load(text); }

bool QZLanguage::Load(std::optional<std::string_view> text) {
    // Old entries go even when no text is given, so a false return leaves the table empty.
    Clear();
    if (!text) return false;
    // Declared outside the if because body, and the line views cut from it, may point into this
    // string until the loop ends.
    std::string repaired;
    std::string_view body = util::text::WithoutByteOrderMark(*text);
    if (!util::text::IsValidUtf8(body)) {
        repaired = util::text::DecodeUtf8Lossy(body);
        body = repaired;
    }
    std::size_t lineStart = 0;
    // The "<=" lets the piece after the last line feed be handled, even an empty one. For "a=b"
    // lineEnd is 3 and lineStart becomes 4, past the size, which ends the loop.
    while (lineStart <= body.size()) {
        std::size_t lineEnd = body.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = body.size();
        const std::string_view line = body.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The value stops at a second "=": "a = b = c" gives key "a" and value "b".
        const std::size_t eq2 = line.find('=', eq + 1);
        const std::string_view key = util::text::Trim(line.substr(0, eq));
        const std::string_view value = util::text::Trim(
            line.substr(eq + 1, eq2 == std::string_view::npos ? std::string_view::npos : eq2 - eq - 1));
        // The first value of a repeated key stays. The repeat is logged, and Load still returns
        // true.
        if (!AddNew(key, value)) engine::Log::Error(util::text::FormatText("存在相同的key={0}", key));
    }
    return true;
}

std::size_t QZLanguage::GetCountOfChar(std::string_view text, char ch) {
    return util::text::CountChar(text, static_cast<unsigned char>(ch));
}

std::string QZLanguage::Get(std::string_view key, std::span<const util::text::FormatArg> args) const {
    if (key.empty()) return {};
    const std::string_view trimmed = util::text::Trim(key);
    const std::string* value = Find(trimmed);
    // A key that is missing or has an empty translation serves as its own template, so its
    // placeholders are still filled.
    const std::string_view templ = value && !value->empty() ? std::string_view(*value) : trimmed;
    // Counts opening braces, not distinct placeholders: "{0} / {1}" needs two arguments, and
    // "{0}{0}" with one argument is a mismatch. The template then comes back unfilled.
    if (GetCountOfChar(templ, '{') != args.size()) {
        engine::Log::Error(util::text::FormatText("多语言参数不匹配 key={0}", trimmed));
        return std::string(templ);
    }
    // The count above ignores "}", so a template holding one still goes through Format even
    // without arguments.
    if (args.empty() && templ.find('}') == std::string_view::npos) return std::string(templ);
    util::text::FormatResult result = util::text::Format(templ, args);
    if (!result.ok) {
        engine::Log::Error(util::text::FormatText("多语言格式错误 key={0}: {1}", trimmed, result.error));
        return std::string(templ);
    }
    return std::move(result.text);
}

std::string QZLanguage::Get(std::string_view key, std::initializer_list<util::text::FormatArg> args) const {
    return Get(key, std::span<const util::text::FormatArg>(args.begin(), args.size()));
}

// Reports the entries of `other` that are absent or different here, in its order. With a=1, b=2
// here and b=3, c=4 there, the result is b=3, c=4; the missing a is not reported.
std::vector<QZLanguage::Entry> QZLanguage::Diff(const QZLanguage& other) const {
    std::vector<Entry> changed;
    for (const Entry& entry : other.mDictionary) {
        const std::string* mine = Find(entry.first);
        if (!mine || *mine != entry.second) changed.push_back(entry);
    }
    return changed;
}

std::string QZLanguage::GetFormatString() const {
    std::size_t size = 0;
    // The 3 is the length of " = ".
    for (const Entry& e : mDictionary) size += e.first.size() + e.second.size() + 3 + kLineSeparator.size();
    std::string out;
    out.reserve(size);
    for (const Entry& e : mDictionary) {
        out.append(e.first);
        out.append(" = ");
        out.append(e.second);
        out.append(kLineSeparator);
    }
    return out;
}

// The pointer leads into mDictionary, so use it before the table changes.
const std::string* QZLanguage::Find(std::string_view key) const {
    const auto it = mIndex.find(key);
    return it == mIndex.end() ? nullptr : &mDictionary[it->second].second;
}

// An absent key and an empty value look the same to the caller.
std::string QZLanguage::GetValue(std::string_view key) const {
    const std::string* value = Find(key);
    return value ? *value : std::string();
}

bool QZLanguage::AddNew(std::string_view key, std::string_view value) {
    // The size before the append is the new entry's position.
    const auto [it, inserted] = mIndex.try_emplace(std::string(key), mDictionary.size());
    if (!inserted) return false;
    mDictionary.emplace_back(std::string(key), std::string(value));
    return true;
}

void QZLanguage::Set(std::string_view key, std::string_view value) {
    const auto it = mIndex.find(key);
    // An existing key keeps its place in the order.
    if (it != mIndex.end()) mDictionary[it->second].second.assign(value);
    else AddNew(key, value);
}

bool QZLanguage::Remove(std::string_view key) {
    const auto it = mIndex.find(key);
    if (it == mIndex.end()) return false;
    // Copied out first, because erasing invalidates the iterator.
    const std::size_t pos = it->second;
    mIndex.erase(it);
    mDictionary.erase(mDictionary.begin() + static_cast<std::ptrdiff_t>(pos));
    // Entries behind the gap moved down by one. With a, b, c at 0, 1, 2, removing b turns c's
    // index from 2 into 1.
    for (auto& [k, index] : mIndex)
        if (index > pos) --index;
    return true;
}

void QZLanguage::Clear() {
    mDictionary.clear();
    mIndex.clear();
}

std::optional<QZLanguage> QZLanguage::LoadFile(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // An empty error with no result means there is no such regular file; a message means it
        // could not be read.
        if (error) error->clear();
        return std::nullopt;
    }
    try {
        const std::vector<std::uint8_t> bytes = util::file::ReadFileBytes(path);
        return QZLanguage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::filesystem::filesystem_error&) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
}

bool QZLanguage::SaveFile(const std::filesystem::path& path, bool byteOrderMark, std::string* error) const {
    std::error_code ec;
    // A failure here is not reported by itself; the write below then fails and sets the error.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::string bytes;
    if (byteOrderMark) bytes.append(util::text::kUtf8ByteOrderMark);
    bytes.append(GetFormatString());
    return util::file::WriteFileAtomic(path, bytes, error);
}
