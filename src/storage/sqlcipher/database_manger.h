#pragma once
// The scripts' table store and key-value store in one plain SQLite file, without SQL on the
// script side. Identifiers the scripts name are quoted as SQL identifiers and values are bound
// as parameters, so no argument can change what a statement does. Main thread only.
//
// Argument encodings (everything arrives as text):
//   key list  a JSON array of strings; an empty text means the default list "key", "value"
//   row list  a JSON array of arrays of strings, one inner array per row
// Results are JSON values whose scalars are strings. SQL errors and malformed arguments raise
// storage::SqlError (JSON syntax errors: nlohmann::json::exception); nothing is written then.
#include <string>
#include <string_view>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/component.h"
#include "storage/sqlcipher/sql_error.h"
#include "util/json/json_text.h"

struct sqlite3;
struct sqlite3_stmt;

class DatabaseManger : public engine::Behaviour {
public:
    DatabaseManger();
    ~DatabaseManger() override;
    DatabaseManger(const DatabaseManger&) = delete;
    DatabaseManger& operator=(const DatabaseManger&) = delete;

    // The one instance, on the scene object "DatabaseManger".
    static DatabaseManger* GetInstance();
    void Init();
    static void Log(std::string_view str);  // only when ECGlobal::IsLogDB

    // Connection and transactions. An empty path raises SqlError (SQLite would open a temporary
    // database that vanishes at close).
    void DatabaseOpen(const std::string& dbPath);  // a bare path or "URI = file:" + path
    void DatabaseClose();
    bool IsOpen() const { return sqliteConnection != nullptr; }
    void DatabaseBegin();
    void DatabaseCommit();
    void DatabaseRollback();

    // Tables.
    util::json::Value DatabaseGetAllTable();
    void DatabaseDropAllTable();
    void DatabaseTableDrop(const std::string& tableName);
    bool DatabaseTableIsExists(const std::string& tableName);
    void DatabaseTableCreateInfos(const std::string& tableName, const std::string& strKeys);
    void DatabaseTableCreateKeyValues(const std::string& tableName);
    void DatabaseTableRemoveAll(const std::string& tableName);
    util::json::Value DatabaseTableGetKeys(const std::string& tableName);
    bool DatabaseTableIsKeyExists(const std::string& tableName, const std::string& key);
    void DatabaseTableAddKey(const std::string& tableName, const std::string& key);

    // Tables are named: an empty table name raises SqlError. The first column of a table gets an
    // index ("ecs_key_<table>") when the table is created or first selected from by a column, so
    // lookups by key need no scan; an older file gains it on first use.

    // Rows. A delete value is one SQL literal, bound as a parameter: a number (decimal or 0x
    // hexadecimal), a text in single quotes ('' inside) or in double quotes ("" inside), or a
    // blob X'..'.
    void DatabaseDataInsertInfo(const std::string& tableName, const std::string& strKeys, const std::string& strValues);
    void DatabaseDataDeleteInfo(const std::string& tableName, const std::string& key, const std::string& value);
    void DatabaseDataDeleteMoreInfo(const std::string& tableName, const std::string& key, const std::string& strValues);
    void DatabaseDataDeleteKeyValue(const std::string& tableName, const std::string& value);
    void DatabaseDataUpdateInfo(const std::string& tableName, const std::string& selKey, const std::string& selValue,
                                const std::string& key, const std::string& value);
    void DatabaseDataUpdateInfos(const std::string& tableName, const std::string& selKey, const std::string& selValue,
                                 const std::string& strKeys, const std::string& strValues);
    void DatabaseDataUpdateKeyValue(const std::string& tableName, const std::string& key, const std::string& value);
    void DatabaseDataUpdateMoreKeyValues(const std::string& tableName, const std::string& strValues);
    util::json::Value DatabaseDataGetKeyValues(const std::string& tableName);
    util::json::Value DatabaseDataGetInfos(const std::string& tableName, const std::string& strKeys);

    // "name" with every " doubled: an identifier no name can break out of.
    static std::string QuoteIdentifier(std::string_view name);

    std::vector<std::string> defaultKeys{"key", "value"};
    // How long a statement waits for a lock another connection holds before it fails with
    // SQLITE_BUSY; applied by DatabaseOpen.
    int busyTimeoutMs = 5000;

    // Prepared statements kept at most (the least recently used one not in use goes first).
    static constexpr size_t kStatementCacheLimit = 128;
    size_t CachedStatementCount() const { return statements_.size(); }

private:
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        int inUse = 0;
        uint64_t lastUse = 0;
    };
    // A cached statement in use: reset, its bindings cleared and released on every way out.
    class Lease {
    public:
        explicit Lease(Cached& c) : c_(&c) { ++c_->inUse; }
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        operator sqlite3_stmt*() const { return c_->stmt; }

    private:
        Cached* c_;
    };
    class SavepointGuard;
    Lease Prepared(const std::string& sql);
    void Run(sqlite3_stmt* stmt, std::string_view what);
    void RunSql(const std::string& sql, std::string_view what);
    void ClearStatements();
    void EvictStatement();
    void RequireTable(const std::string& tableName, std::string_view what) const;
    void EnsureKeyIndex(const std::string& tableName);
    std::vector<std::string> KeyList(const std::string& text) const;
    std::vector<std::string> ColumnNames(const std::string& tableName);
    void InsertRows(const std::string& table, const std::vector<std::string>& keys,
                    const std::vector<std::vector<std::string>>& rows);

    sqlite3* sqliteConnection = nullptr;
    // Prepared statements by SQL text; reset after each use, finalized on eviction and close.
    std::unordered_map<std::string, Cached> statements_;
    uint64_t useClock_ = 0;
    // Tables whose first column has been given its index on this connection.
    std::unordered_set<std::string> indexed_;
};
