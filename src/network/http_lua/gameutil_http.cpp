// The GameUtil functions of HTTP requests and text compression. Each HTTP function reads its
// arguments, wraps the Lua callback and starts the matching QZHttpRequest operation.
#include "network/http_lua/gameutil_http.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_callback.h"
#include "network/http/qz_http_request.h"
#include "util/compress/brotli.h"
#include "util/file/read_file.h"
#include "util/text/utf.h"

namespace network_http_lua {

namespace {

using Pairs = QZHttpRequest::Pairs;

// A missing argument, nil or a table gives an empty string instead of an error. The length from
// Lua keeps NUL bytes inside the text, so binary strings survive. A number is converted in place
// in its stack slot, which matters to ReadTable.
std::string ArgText(lua_State* L, int index) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return s ? std::string(s, n) : std::string();
}

// A Lua table of fields or headers as text pairs: keys and values that are strings or numbers (numbers
// as their text); other pairs are skipped and logged with `error`; a repeated text keeps one pair.
Pairs ReadTable(lua_State* L, int index, const char* error) {
    Pairs out;
    // A missing or non-table argument counts as an empty table and is not logged.
    if (!lua_istable(L, index)) return out;
    // The pushes below would shift a relative index, so it is made absolute first: with 5 values
    // on the stack, -1 becomes 5 - 1 + 1 = 5.
    const int t = index > 0 ? index : lua_gettop(L) + index + 1;
    // A nil key asks lua_next for the first pair.
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
        const int kt = lua_type(L, -2), vt = lua_type(L, -1);
        if ((kt == LUA_TSTRING || kt == LUA_TNUMBER) && (vt == LUA_TSTRING || vt == LUA_TNUMBER)) {
            lua_pushvalue(L, -2);  // a copy: converting the key itself would break lua_next
            std::string key = ArgText(L, -1);
            lua_pop(L, 1);
            std::string value = ArgText(L, -1);
            bool seen = false;
            // The number 1 and the string "1" are different Lua keys but the same text. The pair
            // visited first stays, and lua_next promises no order.
            for (auto& [k, v] : out) seen = seen || k == key;
            if (!seen) out.emplace_back(std::move(key), std::move(value));
        } else {
            engine::Log::Error(error);
        }
        // Removes the value only; lua_next needs the key on top to find the next pair, and pops it
        // itself.
        lua_pop(L, 1);
    }
    return out;
}

const char* kFieldsError = "SendHttpRequest fields key and value must be string!";

// The callback at `index` (none when it is not a function).
LUACALLBACKFUNC Function(lua_State* L, int index) { return lua_isfunction(L, index) ? LUACALLBACKFUNC(L, index) : LUACALLBACKFUNC(); }

void PushResult(lua_State* L, bool ok, const std::string& text) {
    lua_pushboolean(L, ok);
    lua::PushText(L, text);
}

// Builds on PushResult, so the Lua function receives ok, text, bytes in that order.
void PushDownload(lua_State* L, bool ok, const std::string& text, const std::string& bytes) {
    PushResult(L, ok, text);
    lua::PushText(L, bytes);
}

// Here and in the two makers below, the template arguments and the push function describe the same
// parameter list; a change to one needs the same change in the other.
QZHttpRequest::TextCallback TextCb(lua_State* L, int index) {
    return lua::LuaCallback<const std::string&>(L, Function(L, index), &lua::PushText);
}

QZHttpRequest::ResultCallback ResultCb(lua_State* L, int index) {
    return lua::LuaCallback<bool, const std::string&>(L, Function(L, index), &PushResult);
}

QZHttpRequest::DownloadCallback DownloadCb(lua_State* L, int index) {
    return lua::LuaCallback<bool, const std::string&, const std::string&>(L, Function(L, index), &PushDownload);
}

void Start(engine::Routine routine) {
    if (auto* http = QZHttpRequest::GetInstance()) http->StartRoutine(std::move(routine));
}

QZHttpRequest& Http() { return *QZHttpRequest::GetInstance(); }

// Returns no values to Lua, like the other request functions below: the outcome reaches the script
// only through its callback.
int RequestHttpTxt(lua_State* L) {
    Start(Http().RequestHttpTxt(ArgText(L, 1), TextCb(L, 2)));
    return 0;
}

int RequestHttpTexture(lua_State* L) {
    Start(Http().RequestHttpTexture(ArgText(L, 1), ArgText(L, 2), TextCb(L, 3)));
    return 0;
}

int HttpPostUpload(lua_State* L) {
    // C++ leaves the evaluation order of these arguments open, so ReadTable has to leave the stack
    // as it found it.
    Start(Http().HttpPostUpload(ArgText(L, 1), ReadTable(L, 2, kFieldsError), ReadTable(L, 3, kFieldsError),
                                ResultCb(L, 4)));
    return 0;
}

int HttpPostDownload(lua_State* L) {
    Start(Http().HttpPostDownload(ArgText(L, 1), ReadTable(L, 2, kFieldsError), ArgText(L, 3), DownloadCb(L, 4)));
    return 0;
}

int HttpGet(lua_State* L) {
    Start(Http().HttpGet(ArgText(L, 1), {}, ResultCb(L, 2)));
    return 0;
}

int HttpGetWithHeaders(lua_State* L) {
    Start(Http().HttpGet(ArgText(L, 1), ReadTable(L, 2, "HttpGetWithHeaders headers key and value must be string!"),
                         ResultCb(L, 3)));
    return 0;
}

// The "decompress" convention: the field "data" goes compressed as the binary part "data".
Pairs CompressedData(Pairs& fields) {
    Pairs bytes;
    auto find = [&](const char* name) {
        return std::find_if(fields.begin(), fields.end(), [&](const auto& p) { return p.first == name; });
    };
    auto flag = find("decompress");
    // Only the presence of the flag counts, not its value: a "decompress" field of "0" also asks
    // for compression.
    if (flag == fields.end()) return bytes;
    auto data = find("data");
    // Without a "data" field the empty text is compressed, so a binary part "data" is sent all the
    // same.
    auto compressed = util::compress::BrotliCompress(data == fields.end() ? std::string() : data->second);
    if (compressed) {
        // The fields {decompress="1", data="abc"} end as {decompress="1"} plus the compressed
        // part. Erasing can invalidate the flag iterator, so it must not be used after this.
        if (data != fields.end()) fields.erase(data);
        bytes.emplace_back("data", std::move(*compressed));
    } else {
        // When compression fails, "data" stays among the fields as plain text and the flag goes,
        // so the request does not announce compressed data.
        fields.erase(flag);
    }
    return bytes;
}

int HttpPost(lua_State* L) {
    Pairs fields = ReadTable(L, 2, kFieldsError);
    Pairs bytes = CompressedData(fields);
    Start(Http().HttpPost(ArgText(L, 1), std::move(fields), std::move(bytes), {}, "", ResultCb(L, 3)));
    return 0;
}

int HttpPostWithBinary(lua_State* L) {
    Pairs fields = ReadTable(L, 2, kFieldsError);
    // The mode decides what the later arguments mean: for "upload", 5 is the source file and 6 the
    // part name; for "download", 5 is the file that receives the response. With another mode or
    // none, just the fields are posted.
    const std::string mode = lua_isstring(L, 4) ? ArgText(L, 4) : std::string();
    Pairs bytes;
    std::string writePath;
    if (mode == "upload") {
        std::string data, error;
        if (util::file::ReadWholeFile(ArgText(L, 5), data, &error)) {
            bytes.emplace_back(ArgText(L, 6), std::move(data));
        } else {
            // The POST still goes out, without the file part.
            engine::Log::Error("HttpPostWithBinary: " + error);
        }
    } else if (mode == "download") {
        writePath = ArgText(L, 5);
    }
    Start(Http().HttpPost(ArgText(L, 1), std::move(fields), std::move(bytes), {}, std::move(writePath), ResultCb(L, 3)));
    return 0;
}

int HttpPostWithString(lua_State* L) {
    Start(Http().HttpPostString(ArgText(L, 1), ArgText(L, 2), {}, ResultCb(L, 3)));
    return 0;
}

int HttpPostWithBytes(lua_State* L) {
    Start(Http().HttpPostBytes(ArgText(L, 1), ArgText(L, 2), {}, ResultCb(L, 3)));
    return 0;
}

int CompressString(lua_State* L) {
    // The check is strict: a number is refused here, although ArgText could convert it.
    if (lua_type(L, 1) != LUA_TSTRING) LuaStatic::Error(L, "CompressString: param  must be string");
    auto compressed = util::compress::BrotliCompress(ArgText(L, 1));
    // Two results, success flag first; after a failed compression the script gets false and an
    // empty string.
    lua_pushboolean(L, compressed.has_value());
    lua::PushText(L, compressed ? *compressed : std::string());
    return 2;
}

// Gives one result, without a success flag: a failed stream and a compressed empty text both come
// back as an empty string, and the log line tells them apart.
int DecompressString(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) LuaStatic::Error(L, "DecompressString: param  must be string");
    std::string why;
    auto plain = util::compress::BrotliDecompress(ArgText(L, 1), util::compress::kMaxDecompressedBytes, &why);
    if (!plain) {
        engine::Log::Error("DecompressString: " + why);
        lua::PushText(L, std::string());
        return 1;
    }
    // The output is treated as text and passes through DecodeUtf8Lossy before Lua sees it;
    // CompressString has no such step for its input.
    lua::PushText(L, util::text::DecodeUtf8Lossy(*plain));
    return 1;
}

}  // namespace

void ProvideHttpGameUtil(GameUtilTable& table) {
    using lua::bind::Guarded;
    // The strings are the names given to the table and can differ from the operation behind them:
    // "HttpPostWithBytes" ends in QZHttpRequest::HttpPostBytes. Each function is provided through
    // Guarded, and a new one should follow suit.
    table.Provide("RequestHttpTxt", &Guarded<&RequestHttpTxt>);
    table.Provide("RequestHttpTexture", &Guarded<&RequestHttpTexture>);
    table.Provide("HttpPostUpload", &Guarded<&HttpPostUpload>);
    table.Provide("HttpPostDownload", &Guarded<&HttpPostDownload>);
    table.Provide("HttpGet", &Guarded<&HttpGet>);
    table.Provide("HttpGetWithHeaders", &Guarded<&HttpGetWithHeaders>);
    table.Provide("HttpPost", &Guarded<&HttpPost>);
    table.Provide("HttpPostWithBinary", &Guarded<&HttpPostWithBinary>);
    table.Provide("HttpPostWithString", &Guarded<&HttpPostWithString>);
    table.Provide("HttpPostWithBytes", &Guarded<&HttpPostWithBytes>);
    table.Provide("CompressString", &Guarded<&CompressString>);
    table.Provide("DecompressString", &Guarded<&DecompressString>);
}

void HttpModule::RegisterTypes() { QZHttpRequest::RegisterType(); }

}  // namespace network_http_lua
