// GameUtil's file functions: existence tests, folders, copies, whole-file reads and writes. Paths are
// the scripts' own (they build them from GetUserFilesDirectory or other known folders). Writes and
// copies replace their target atomically, so a failed one leaves the old file; a copy onto itself
// changes nothing. File-system failures are Lua errors naming the file; reads of a missing file give
// no value.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "boot/config/ec_global.h"
#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_callback.h"
#include "storage/lua/storage_bindings.h"
#include "util/file/atomic_file.h"
#include "util/file/read_file.h"
#include "util/text/utf.h"

namespace storage::bindings {

namespace {

namespace fs = std::filesystem;

// Taking the length from Lua keeps zero bytes inside the text, which WriteStringToFile needs for
// binary data. Anything but a string or number gives an empty string, which the callers treat as
// an empty path.
std::string Arg(lua_State* L, int index) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return s ? std::string(s, n) : std::string();
}

fs::path PathArg(lua_State* L, int index) { return fs::path(Arg(L, index)); }

// The error_code overload turns a failed lookup into false instead of an exception, so a path that
// cannot be examined counts as no folder. IsFile works the same way.
bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// Callers rely on this never returning: they go straight on to use the bytes or path that the
// failed call should have produced.
[[noreturn]] void Fail(lua_State* L, const std::string& function, const std::string& why) {
    LuaStatic::Error(L, function + ": " + why);
}

int IsExistDirectory(lua_State* L) {
    lua_pushboolean(L, IsDirectory(PathArg(L, 1)));
    return 1;
}

int IsExistFile(lua_State* L) {
    lua_pushboolean(L, IsFile(PathArg(L, 1)));
    return 1;
}

int CreateDirectory(lua_State* L) {
    const fs::path p = PathArg(L, 1);
    if (p.empty()) Fail(L, "CreateDirectory", "the path is empty");
    std::error_code ec;
    fs::create_directories(p, ec);
    // An existing folder is no error for create_directories, so calling this twice succeeds both
    // times. The extra IsDirectory test makes success depend on a folder really being there, even
    // when no error code was set.
    if (ec || !IsDirectory(p)) Fail(L, "CreateDirectory", "cannot create " + p.string() + ": " + (ec ? ec.message() : "not a folder"));
    lua_pushboolean(L, 1);
    return 1;
}

int DeleteDirectoryOrFile(lua_State* L) {
    const fs::path p = PathArg(L, 1);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone is still found and
    // can be deleted. An empty path or a missing entry gives false to the script, not an error.
    const fs::file_status st = p.empty() ? fs::file_status() : fs::symlink_status(p, ec);
    if (p.empty() || !fs::exists(st)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // A folder goes with its contents; a link is removed itself, never what it points to.
    if (fs::is_directory(st)) fs::remove_all(p, ec);
    else fs::remove(p, ec);
    if (ec) Fail(L, "DeleteDirectoryOrFile", "cannot delete " + p.string() + ": " + ec.message());
    lua_pushboolean(L, 1);
    return 1;
}

int CopyFile(lua_State* L) {
    const fs::path from = PathArg(L, 1), to = PathArg(L, 2);
    std::error_code ec;
    // This compares the files, not the spelling, so a/b and a/./b count as the same, as does a
    // link to the source. IsFile(to) comes first because a target that does not exist yet cannot
    // be the same file.
    if (IsFile(to) && fs::equivalent(from, to, ec)) {
        engine::Log::Warning("CopyFile: " + from.string() + " and " + to.string() + " are the same file; nothing copied");
        return 0;
    }
    std::string bytes, error;
    // The source is read completely before the target is touched, so a missing or unreadable
    // source leaves the target as it was. The whole file is held in memory meanwhile.
    if (!util::file::ReadWholeFile(from, bytes, &error)) Fail(L, "CopyFile", error);
    if (!util::file::WriteFileAtomic(to, bytes, &error)) Fail(L, "CopyFile", error);
    return 0;
}

int GetFileBytes(lua_State* L) {
    const fs::path p = PathArg(L, 1);
    // Returning no values makes a missing file look like nil to the script. Only a file that
    // exists but cannot be read raises an error.
    if (!IsFile(p)) return 0;
    std::string bytes, error;
    if (!util::file::ReadWholeFile(p, bytes, &error)) Fail(L, "GetFileBytes", error);
    lua::PushText(L, bytes);
    return 1;
}

// UTF-32 (big or little endian) code units to UTF-8; bad code points become U+FFFD.
std::string Utf32ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    // Only whole units are decoded: 10 bytes give two code points and the last two bytes are
    // dropped.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i + k])); };
        // For U+1F600 the big-endian bytes are 00 01 F6 00 and the little-endian bytes 00 F6 01
        // 00; both give 0x1F600. The cast through unsigned char in b keeps bytes from 0x80 up from
        // being sign-extended into the higher bits.
        char32_t cp = bigEndian ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        util::text::AppendUtf8(out, cp);
    }
    return out;
}

// The text of a file: a byte-order mark picks UTF-8, UTF-16 or UTF-32 (and is dropped), else UTF-8.
std::string DecodeText(std::string_view b) {
    auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (starts("\xEF\xBB\xBF"sv)) return util::text::DecodeUtf8Lossy(b.substr(3));
    // This test must come before the UTF-16 one, because the UTF-32 mark FF FE 00 00 begins with
    // the UTF-16 mark FF FE. The sv suffix matters as well: without it the literal would end at
    // its first zero byte.
    if (starts("\xFF\xFE\x00\x00"sv)) return Utf32ToUtf8(b.substr(4), false);
    if (starts("\x00\x00\xFE\xFF"sv)) return Utf32ToUtf8(b.substr(4), true);
    if (starts("\xFF\xFE"sv)) return util::text::Utf16ToUtf8(util::text::Utf16FromLittleEndian(b.substr(2)));
    if (starts("\xFE\xFF"sv)) {
        std::string swapped(b.substr(2));
        // Swapping each pair lets the little-endian decoder serve both orders: 00 41 becomes 41
        // 00, the letter A. The bound i + 1 leaves an odd last byte where it is.
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        return util::text::Utf16ToUtf8(util::text::Utf16FromLittleEndian(swapped));
    }
    return util::text::DecodeUtf8Lossy(b);
}

int GetFileTxt(lua_State* L) {
    const fs::path p = PathArg(L, 1);
    if (!IsFile(p)) return 0;
    std::string bytes, error;
    if (!util::file::ReadWholeFile(p, bytes, &error)) Fail(L, "GetFileTxt", error);
    lua::PushText(L, DecodeText(bytes));
    return 1;
}

int GetAllFileAndDirectory(lua_State* L) {
    const fs::path p = PathArg(L, 1);
    std::vector<std::string> files, folders;
    std::error_code ec;
    // A path that is no folder skips the listing and yields an empty table; only a failure while
    // listing raises an error.
    if (IsDirectory(p)) {
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            // Each entry has its own error code, so one whose type cannot be read lands among the
            // files and does not end the loop through ec. A link to a folder counts as a folder.
            std::error_code kind;
            (it->is_directory(kind) ? folders : files).push_back(it->path().filename().string());
        }
        if (ec) Fail(L, "GetAllFileAndDirectory", "cannot list " + p.string() + ": " + ec.message());
    }
    lua_createtable(L, static_cast<int>(files.size() + folders.size()), 0);
    int i = 0;
    // Files come first, then folders, under one running index: two files and one folder take keys
    // 1, 2 and 3. The names have no path, are not sorted, and carry no mark of which group they
    // belong to.
    for (const auto* group : {&files, &folders})
        for (const std::string& name : *group) {
            lua::PushText(L, name);
            lua_rawseti(L, -2, ++i);
        }
    return 1;
}

int WriteStringToFile(lua_State* L) {
    // lua_isstring also accepts numbers, so a number is written as its text. The check has to come
    // before Arg, which would turn nil into an empty string and so write an empty file.
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) LuaStatic::Error(L, "WriteStringToFile: param 1 or 2 must be string");
    const fs::path p = PathArg(L, 1);
    std::string error;
    if (!util::file::WriteFileAtomic(p, Arg(L, 2), &error)) Fail(L, "WriteStringToFile", error);
    return 0;
}

int GetUserFilesDirectory(lua_State* L) {
    lua::PushText(L, ECGlobal::UserFilesDownloadPath());
    return 1;
}

}  // namespace

// The names given here are the ones scripts call, and the error texts above repeat them, so a
// rename has to change both. ProvideStorageGameUtil calls this after adding WriteStringAsync.
void ProvideFileGameUtil(GameUtilTable& table) {
    using lua::bind::Guarded;
    table.Provide("GetUserFilesDirectory", &Guarded<&GetUserFilesDirectory>);
    table.Provide("CreateDirectory", &Guarded<&CreateDirectory>);
    table.Provide("DeleteDirectoryOrFile", &Guarded<&DeleteDirectoryOrFile>);
    table.Provide("IsExistFile", &Guarded<&IsExistFile>);
    table.Provide("CopyFile", &Guarded<&CopyFile>);
    table.Provide("GetFileBytes", &Guarded<&GetFileBytes>);
    table.Provide("GetFileTxt", &Guarded<&GetFileTxt>);
    table.Provide("IsExistDirectory", &Guarded<&IsExistDirectory>);
    table.Provide("GetAllFileAndDirectory", &Guarded<&GetAllFileAndDirectory>);
    table.Provide("WriteStringToFile", &Guarded<&WriteStringToFile>);
}

}  // namespace storage::bindings
