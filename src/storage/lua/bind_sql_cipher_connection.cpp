// SqlCipherConnection: static members over script-held handles, plus in-memory blob overloads.
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lua/bind/bind.h"
#include "storage/io/byte_array.h"
#include "storage/lua/lua_json.h"
#include "storage/lua/sql_cipher_handle.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"
#include "storage/sqlcipher/sql_cipher_connection.h"

namespace storage::bindings {

// sqlite3_close_v2 accepts a connection that still has unfinished statements and frees it once the
// last of them is finalized. After Release the field is null, so a handle closed by the script is
// not closed a second time here.
SqlCipherHandle::~SqlCipherHandle() {
    // No logging here: the last holder may go at process exit.
    if (db_) sqlite3_close_v2(db_);
}

namespace {

using Handle = SqlCipherConnection::Handle;

// ExecuteBlobQuery into memory: the last blob cell of the result, or none.
std::shared_ptr<ByteArray> QueryBlobBytes(Handle db, const std::string& sql) {
    std::optional<std::vector<uint8_t>> last;
    SqlCipherConnection::QueryLastBlob(db, sql, last);
    // The optional keeps "no blob" apart from a blob of zero length: the first gives a null
    // pointer, the second a ByteArray without bytes. The vector is moved, so a large blob is not
    // copied again.
    return last ? std::make_shared<ByteArray>(std::move(*last)) : nullptr;
}

}  // namespace

// Scripts hold a SqlCipherHandle, while the static members take the library's handle, so each
// lambda unwraps its argument with HandleOf and passes null for nil or a closed handle. Close uses
// Release instead, which empties the wrapper before the connection is closed.
lua::bind::BindingClass BindSqlCipherConnection() {
    using lua::bind::Results;
    using S = SqlCipherConnection;
    return lua::bind::ClassBuilder<S>("SqlCipherConnection", "Behaviour")
        .Static<&S::GetInstance>("GetInstance")
        .Method<&S::Init>("Init")
        .Static<[](const std::string& path, const std::string& password) -> std::shared_ptr<SqlCipherHandle> {
            // From here the wrapper owns the connection and closes it when its last holder goes,
            // unless Close ran before. A null handle is not wrapped, so the script can test the
            // result of Open directly.
            Handle db = S::Open(path, password);
            return db ? std::make_shared<SqlCipherHandle>(db) : nullptr;
        }>("Open")
        .Static<[](SqlCipherHandle* h) { S::Close(h ? h->Release() : nullptr); }>("Close")
        .Static<[](SqlCipherHandle* h, const std::string& sql) { return S::ExecuteNonQuery(HandleOf(h), sql); }>(
            "ExecuteNonQuery")
        .Static<[](SqlCipherHandle* h, const std::string& sql, const std::string& filePath) {
            return S::ExecuteInsertBlob(HandleOf(h), sql, filePath);
        }>("ExecuteInsertBlob")
        .Static<[](SqlCipherHandle* h, const std::string& sql, const ByteArray& bytes) {
            // Registered under the same name as the file variant above; scripts reach this one as
            // ExecuteInsertBlob_2. The data comes from the ByteArray in memory, so no file is
            // involved.
            return S::ExecuteInsertBlobBytes(HandleOf(h), sql, bytes.bytes);
        }>("ExecuteInsertBlob")  // ExecuteInsertBlob_2
        .Static<[](SqlCipherHandle* h, const std::string& sql, const std::string& filePath) {
            return S::ExecuteBlobQuery(HandleOf(h), sql, filePath);
        }>("ExecuteBlobQuery")
        .Static<[](SqlCipherHandle* h, const std::string& sql) { return QueryBlobBytes(HandleOf(h), sql); }>(
            "ExecuteBlobQuery")  // ExecuteBlobQuery_2
        .Static<[](SqlCipherHandle* h, const std::string& sql) { return S::ExecuteBoolQuery(HandleOf(h), sql); }>(
            "ExecuteBoolQuery")
        .Static<[](lua_State* L, SqlCipherHandle* h, const std::string& sql) {
            // This variant pushes its own result, so it takes the Lua state and reports one
            // result. ExecuteQuery below returns the member's value through the binder instead.
            PushJson(L, S::ExecuteQueryJson(HandleOf(h), sql));
            return Results{1};
        }>("__ExecuteQuery")
        .Static<[](SqlCipherHandle* h, const std::string& sql) { return S::ExecuteQuery(HandleOf(h), sql); }>(
            "ExecuteQuery")
        .Static<[](SqlCipherHandle* h, const std::string& sourcePath) { S::CopyFrom(HandleOf(h), sourcePath); }>(
            "CopyFrom")
        .Build();
}

}  // namespace storage::bindings
