#pragma once
// A static layer over SQLCipher's C interface: open with an optional key, run statements, query
// results as JSON, blobs between files and cells. The layer holds no connection; callers keep the
// handle from Open and pass it back. Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "storage/sqlcipher/sql_error.h"
#include "util/json/json_text.h"

struct sqlite3;

class SqlCipherConnection : public engine::Behaviour {
public:
    using Handle = sqlite3*;  // 0 means none

    // The library's transient marker: bound bytes are copied before the bind call returns.
    static const intptr_t NegativePointer = -1;

    // The one instance (only used for Init), on the scene object "SqlCipherConnection".
    static SqlCipherConnection* GetInstance();
    void Init();

    static void Log(std::string_view str);  // only when ECGlobal::IsLogDB

    // A key that cannot be applied (one holding a NUL byte, a failing key statement) refuses the
    // open: no handle. Statements wait up to kBusyTimeoutMs for a lock another connection holds.
    static Handle Open(const std::string& databasePath, const std::string& password);
    static constexpr int kBusyTimeoutMs = 5000;
    static void Close(Handle sqliteConnection);

    // NULL for an absent text, else the text in single quotes with every ' doubled.
    static std::string Quote(const std::optional<std::string_view>& unsafeString);

    // Prepare, step once, finalize; returns the step's result code. A statement that does not
    // prepare raises SqlError with the library's message. Handle 0 gives SQLITE_MISUSE.
    static int ExecuteNonQuery(Handle sqliteConnection, const std::string& CommandText);
    // Binds the bytes of the file at filePath to parameter 1 and steps once. A missing file
    // raises std::filesystem::filesystem_error.
    static int ExecuteInsertBlob(Handle sqliteConnection, const std::string& CommandText, const std::string& filePath);
    // The same with the bytes given instead of a file (an empty array binds an empty blob).
    static int ExecuteInsertBlobBytes(Handle sqliteConnection, const std::string& CommandText,
                                      std::span<const uint8_t> bytes);
    // Writes the blob cells of the result to filePath (the last one wins); returns the finalize code.
    static int ExecuteBlobQuery(Handle sqliteConnection, const std::string& CommandText, const std::string& filePath);
    // The last blob cell of the result into `last` (left empty when there is none); returns the
    // finalize code.
    static int QueryLastBlob(Handle sqliteConnection, const std::string& CommandText,
                             std::optional<std::vector<uint8_t>>& last);
    // The query operations raise SqlError for a step that fails (a damaged file, a lock held too
    // long) instead of returning the rows read so far.
    static bool ExecuteBoolQuery(Handle sqliteConnection, const std::string& CommandText);
    // Lua name "__ExecuteQuery": one object per row, one string member per column (NULL is "").
    static util::json::Value ExecuteQueryJson(Handle sqliteConnection, const std::string& CommandText);
    // The same rows as JSON text in the shell's layout ("[  ]" when there are none).
    static std::string ExecuteQuery(Handle sqliteConnection, const std::string& CommandText);
    // Lists the database's tables into the log; sourcePath is not used.
    static void CopyFrom(Handle sqliteConnection, const std::string& sourcePath);

    // Name of a result code ("SQLITE_DONE", ...).
    static const char* ResultName(int code);
};
