/*
 * Opens databases, with an optional SQLCipher key, and runs SQL text on a handle the caller holds
 * and passes back. Calls that run SQL prepare it into a local Statement guard, step it and
 * finalize it before they return, so no statement outlives its call. Failures take two routes:
 * text that does not prepare throws SqlError, while a failing step comes back as a code from the
 * non-query and blob calls but is thrown by the bool and JSON queries. A null handle is answered
 * without a call into SQLite.
 */
#include "storage/sqlcipher/sql_cipher_connection.h"

// SQLCipher's own header (its include folder comes first), never the system SQLite's.
#include <sqlite3.h>

#include <climits>
#include <algorithm>

#include "boot/config/ec_global.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "storage/sqlcipher/sql_cells.h"
#include "util/file/atomic_file.h"

namespace {

using storage::CellText;

// Finalizes on every path out of a query.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { Finalize(); }
    // Finalizing returns the error of the last failed step, or SQLITE_OK, which is how
    // QueryLastBlob learns why its loop ended. Clearing the pointer makes the destructor's later
    // call a no-op, since finalizing null is harmless.
    int Finalize() {
        const int rc = sqlite3_finalize(stmt);
        stmt = nullptr;
        return rc;
    }
};

// true for a row, false when done; any other result (a damaged file, a lock held too long) is an
// error, not the end of the rows.
bool Step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message belongs to the connection and is read here, before unwinding finalizes the
    // statement it is reached through.
    throw storage::SqlError(sqlite3_errmsg(sqlite3_db_handle(stmt)), rc);
}

void Prepare(SqlCipherConnection::Handle db, const std::string& sql, Statement& st) {
    // The length counts the terminating NUL, which spares SQLite a copy of the text. With no tail
    // pointer requested, "a; b" compiles just the first statement. Empty text or a lone comment
    // gives SQLITE_OK with a null stmt, so callers test st.stmt before they use it.
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &st.stmt, nullptr);
    if (rc != SQLITE_OK) {
        throw storage::SqlError(sqlite3_errmsg(db), rc);
    }
}

}  // namespace

SqlCipherConnection* SqlCipherConnection::GetInstance() {
    return engine::FindOrCreateSingleton<SqlCipherConnection>("SqlCipherConnection");
}

void SqlCipherConnection::Init() { Log("SqlCipherConnection>>>init"); }

void SqlCipherConnection::Log(std::string_view str) {
    if (ECGlobal::IsLogDB) engine::Log::Info(str);
}

SqlCipherConnection::Handle SqlCipherConnection::Open(const std::string& databasePath, const std::string& password) {
    Log("Open db>>>" + databasePath);
    sqlite3* db = nullptr;
    if (sqlite3_open(databasePath.c_str(), &db) != SQLITE_OK) {
        engine::Log::Error("数据库打开失败=" + databasePath);
        return db;
    }
    // Set before the first statement, so that all statements on this handle wait for locks.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!password.empty()) {
        // A key holding a NUL byte would be cut short inside the key statement.
        bool applied = password.find('\0') == std::string::npos;
        // This value stays, and is the one logged, when a NUL byte in the password keeps the key
        // statement from running.
        int rc = SQLITE_MISUSE;
        if (applied) {
            std::string statement = "pragma key = " + Quote(password);
            try {
                rc = ExecuteNonQuery(db, statement);
            } catch (const storage::SqlError& e) {
                rc = e.code();  // its message may quote the key: not logged
            }
            // Do not leave the key lying around in freed memory.
            std::fill(statement.begin(), statement.end(), '\0');
            // Success means the key was accepted, not that it fits the file. SQLCipher first tests
            // it when a page is read, so a wrong key shows up as an error from a later statement.
            applied = rc == SQLITE_DONE || rc == SQLITE_ROW || rc == SQLITE_OK;
        }
        Log("Open db>>>key set, result=" + std::to_string(rc));
        // An unkeyed connection would write the data in the clear: refuse it.
        if (!applied) {
            engine::Log::Error("数据库打开失败=" + databasePath + " (the key cannot be applied)");
            // The caller gets null and could not release the connection, so it is closed here.
            sqlite3_close_v2(db);
            return nullptr;
        }
        // With plain SQLite answering the calls the key would be ignored and the data written in
        // the clear: refuse the connection instead.
        if (!ExecuteBoolQuery(db, "pragma cipher_version")) {
            engine::Log::Error("数据库打开失败=" + databasePath + " (the SQLite library in use cannot encrypt)");
            sqlite3_close_v2(db);
            return nullptr;
        }
    }
    return db;
}

// With statements still open, sqlite3_close_v2 defers the release until the last one is finalized
// instead of failing.
void SqlCipherConnection::Close(Handle sqliteConnection) {
    Log("Close>>>");
    if (sqliteConnection) sqlite3_close_v2(sqliteConnection);
}

std::string SqlCipherConnection::Quote(const std::optional<std::string_view>& unsafeString) {
    return unsafeString ? storage::QuoteSql(*unsafeString, '\'') : "NULL";
}

int SqlCipherConnection::ExecuteNonQuery(Handle sqliteConnection, const std::string& CommandText) {
    if (!sqliteConnection) return SQLITE_MISUSE;
    Statement st;
    Prepare(sqliteConnection, CommandText, st);
    // A step that fails, such as on a constraint, is returned and not thrown. A statement that
    // yields rows stops at its first with SQLITE_ROW.
    return st.stmt ? sqlite3_step(st.stmt) : SQLITE_DONE;  // an empty text prepares to nothing
}

int SqlCipherConnection::ExecuteInsertBlob(Handle sqliteConnection, const std::string& CommandText,
                                           const std::string& filePath) {
    // The file is read before the handle is checked, so a missing file throws even for a null
    // handle.
    const std::vector<uint8_t> bytes = util::file::ReadFileBytes(filePath);
    return ExecuteInsertBlobBytes(sqliteConnection, CommandText, bytes);
}

int SqlCipherConnection::ExecuteInsertBlobBytes(Handle sqliteConnection, const std::string& CommandText,
                                                std::span<const uint8_t> bytes) {
    if (!sqliteConnection) return SQLITE_MISUSE;
    // The bind call takes an int length; a larger size would not survive the cast.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) throw storage::SqlError("ExecuteInsertBlob: blob too large");
    Statement st;
    Prepare(sqliteConnection, CommandText, st);
    if (!st.stmt) return SQLITE_DONE;
    int rc;
    // An empty span may have a null data pointer, which sqlite3_bind_blob would bind as NULL.
    if (bytes.empty()) {
        rc = sqlite3_bind_zeroblob(st.stmt, 1, 0);  // an empty blob, not NULL
    } else {
        rc = sqlite3_bind_blob(st.stmt, 1, bytes.data(), static_cast<int>(bytes.size()),
                               reinterpret_cast<sqlite3_destructor_type>(NegativePointer));
    }
    // A failed bind, such as SQLITE_RANGE when the text has no parameter 1, skips the step and
    // becomes the result.
    if (rc == SQLITE_OK) rc = sqlite3_step(st.stmt);
    engine::Log::Info(std::string("ExecuteInsertBlob ") + ResultName(rc));
    return rc;
}

int SqlCipherConnection::ExecuteBlobQuery(Handle sqliteConnection, const std::string& CommandText,
                                          const std::string& filePath) {
    // Unset and empty differ: without a blob cell the file is left alone, while a zero-length blob
    // writes an empty file.
    std::optional<std::vector<uint8_t>> last;
    const int rc = QueryLastBlob(sqliteConnection, CommandText, last);
    if (last && rc == SQLITE_OK) {  // never a blob from a query that failed half-way
        std::string error;
        if (!util::file::WriteFileAtomic(filePath, last->data(), last->size(), &error)) {
            throw storage::SqlError("ExecuteBlobQuery: " + error);
        }
    }
    return rc;
}

int SqlCipherConnection::QueryLastBlob(Handle sqliteConnection, const std::string& CommandText,
                                       std::optional<std::vector<uint8_t>>& last) {
    last.reset();
    if (!sqliteConnection) return SQLITE_MISUSE;
    Statement st;
    Prepare(sqliteConnection, CommandText, st);
    if (!st.stmt) return SQLITE_OK;
    const int columns = sqlite3_column_count(st.stmt);
    // The loop ends on an error as well as on the last row, so `last` can hold a blob from before
    // the failure; callers must check the returned code.
    while (sqlite3_step(st.stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Text, numbers and NULL are skipped, not converted to bytes.
            if (sqlite3_column_type(st.stmt, c) != SQLITE_BLOB) continue;
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(st.stmt, c));
            const int size = sqlite3_column_bytes(st.stmt, c);
            // A zero-length blob reads as a null pointer; it still sets `last`, to an empty
            // vector.
            last.emplace(data, data + (data ? size : 0));
        }
    }
    return st.Finalize();
}

// Tells whether there is a first row, not what it holds: "select 0" gives true.
bool SqlCipherConnection::ExecuteBoolQuery(Handle sqliteConnection, const std::string& CommandText) {
    if (!sqliteConnection) return false;
    Statement st;
    Prepare(sqliteConnection, CommandText, st);
    return st.stmt && Step(st.stmt);
}

util::json::Value SqlCipherConnection::ExecuteQueryJson(Handle sqliteConnection, const std::string& CommandText) {
    util::json::Value rows = util::json::Value::array();
    if (!sqliteConnection) return rows;
    Statement st;
    Prepare(sqliteConnection, CommandText, st);
    if (!st.stmt) return rows;
    const int columns = sqlite3_column_count(st.stmt);
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(st.stmt, c));
    while (Step(st.stmt)) {
        util::json::Value row = util::json::Value::object();
        // Columns that share a name collapse into one member and the rightmost wins: "select 1 as
        // a, 2 as a" gives a = "2". Aliases keep them apart.
        for (int c = 0; c < columns; ++c) row[names[c]] = CellText(st.stmt, c);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string SqlCipherConnection::ExecuteQuery(Handle sqliteConnection, const std::string& CommandText) {
    return util::json::Write(ExecuteQueryJson(sqliteConnection, CommandText));
}

void SqlCipherConnection::CopyFrom(Handle sqliteConnection, const std::string& /*sourcePath*/) {
    if (!sqliteConnection) return;
    const auto rows = ExecuteQueryJson(sqliteConnection, "select * from sqlite_master where type='table'");
    for (size_t i = 0; i < rows.size(); ++i) {
        engine::Log::Info(">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>" + std::to_string(i));
        for (const auto& [name, value] : rows[i].items()) {
            // Reading a string cannot fail here, because ExecuteQueryJson stores even numbers and
            // NULL as text.
            engine::Log::Info(">>>>>>>" + name + "=" + value.get<std::string>());
        }
    }
}

const char* SqlCipherConnection::ResultName(int code) {
    // Extended codes carry their primary code in the low byte: 2067 (SQLITE_CONSTRAINT_UNIQUE) &
    // 0xFF is 19, SQLITE_CONSTRAINT.
    switch (code & 0xFF) {
        case SQLITE_OK: return "SQLITE_OK";
        case SQLITE_ERROR: return "SQLITE_ERROR";
        case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
        case SQLITE_PERM: return "SQLITE_PERM";
        case SQLITE_ABORT: return "SQLITE_ABORT";
        case SQLITE_BUSY: return "SQLITE_BUSY";
        case SQLITE_LOCKED: return "SQLITE_LOCKED";
        case SQLITE_NOMEM: return "SQLITE_NOMEM";
        case SQLITE_READONLY: return "SQLITE_READONLY";
        case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
        case SQLITE_IOERR: return "SQLITE_IOERR";
        case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
        case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
        case SQLITE_FULL: return "SQLITE_FULL";
        case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
        case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
        case SQLITE_EMPTY: return "SQLITE_EMPTY";
        case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
        case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
        case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
        case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
        case SQLITE_MISUSE: return "SQLITE_MISUSE";
        case SQLITE_NOLFS: return "SQLITE_NOLFS";
        case SQLITE_AUTH: return "SQLITE_AUTH";
        case SQLITE_FORMAT: return "SQLITE_FORMAT";
        case SQLITE_RANGE: return "SQLITE_RANGE";
        case SQLITE_NOTADB: return "SQLITE_NOTADB";
        case SQLITE_NOTICE: return "SQLITE_NOTICE";
        case SQLITE_WARNING: return "SQLITE_WARNING";
        case SQLITE_ROW: return "SQLITE_ROW";
        case SQLITE_DONE: return "SQLITE_DONE";
        default: return "SQLITE_UNKNOWN";
    }
}
