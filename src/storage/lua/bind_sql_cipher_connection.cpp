// SqlCipherConnection: static members over script-held handles, plus in-memory blob overloads.
#include <sqlite3.h>

#include <climits>
#include <memory>
#include <string>

#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "storage/io/byte_array.h"
#include "storage/lua/lua_json.h"
#include "storage/lua/sql_cipher_handle.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"
#include "storage/sqlcipher/sql_cipher_connection.h"

namespace storage::bindings {

SqlCipherHandle::~SqlCipherHandle() {
    // No logging here: the last holder may go at process exit.
    if (db_) sqlite3_close_v2(db_);
}

namespace {

using Handle = SqlCipherConnection::Handle;

// One prepared statement, finalized on every way out.
class Statement {
public:
    Statement(Handle db, const std::string& sql) {
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt_, nullptr);
        if (rc != SQLITE_OK) throw storage::SqlError(sqlite3_errmsg(db), rc);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// ExecuteInsertBlob with the bytes given instead of a file.
int InsertBlobBytes(Handle db, const std::string& sql, const ByteArray& bytes) {
    if (!db) return SQLITE_MISUSE;
    if (bytes.bytes.size() > static_cast<size_t>(INT_MAX)) throw storage::SqlError("ExecuteInsertBlob: blob too large");
    Statement st(db, sql);
    if (!st.get()) return SQLITE_DONE;  // an empty text prepares to nothing
    int rc = bytes.bytes.empty()
                 ? sqlite3_bind_zeroblob(st.get(), 1, 0)  // an empty blob, not NULL
                 : sqlite3_bind_blob(st.get(), 1, bytes.bytes.data(), static_cast<int>(bytes.bytes.size()),
                                     SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(st.get());
    engine::Log::Info(std::string("ExecuteInsertBlob ") + SqlCipherConnection::ResultName(rc));
    return rc;
}

// ExecuteBlobQuery into memory: the last blob cell of the result, or none.
std::shared_ptr<ByteArray> QueryBlobBytes(Handle db, const std::string& sql) {
    if (!db) return nullptr;
    Statement st(db, sql);
    if (!st.get()) return nullptr;
    std::shared_ptr<ByteArray> last;
    const int columns = sqlite3_column_count(st.get());
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(st.get(), c) != SQLITE_BLOB) continue;
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st.get(), c));
            const int size = sqlite3_column_bytes(st.get(), c);
            last = std::make_shared<ByteArray>(data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
        }
    }
    return last;
}

}  // namespace

lua::bind::BindingClass BindSqlCipherConnection() {
    using lua::bind::Results;
    using S = SqlCipherConnection;
    return lua::bind::ClassBuilder<S>("SqlCipherConnection", "Behaviour")
        .Static<&S::GetInstance>("GetInstance")
        .Method<&S::Init>("Init")
        .Static<[](const std::string& path, const std::string& password) -> std::shared_ptr<SqlCipherHandle> {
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
            return InsertBlobBytes(HandleOf(h), sql, bytes);
        }>("ExecuteInsertBlob")  // ExecuteInsertBlob_2
        .Static<[](SqlCipherHandle* h, const std::string& sql, const std::string& filePath) {
            return S::ExecuteBlobQuery(HandleOf(h), sql, filePath);
        }>("ExecuteBlobQuery")
        .Static<[](SqlCipherHandle* h, const std::string& sql) { return QueryBlobBytes(HandleOf(h), sql); }>(
            "ExecuteBlobQuery")  // ExecuteBlobQuery_2
        .Static<[](SqlCipherHandle* h, const std::string& sql) { return S::ExecuteBoolQuery(HandleOf(h), sql); }>(
            "ExecuteBoolQuery")
        .Static<[](lua_State* L, SqlCipherHandle* h, const std::string& sql) {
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
