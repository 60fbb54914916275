/*
 * Makes one pass over stored log rows: it checks the password setting and the database file, opens
 * the database, fetches the query result as JSON and filters the rows in memory. A missing
 * password or file is logged and ends the run before the open.
 */
#include "storage/sqlcipher/sql_db_deduction.h"

#include <filesystem>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "storage/sqlcipher/sql_cipher_connection.h"

void SQLDBDeduction::Deduction() {
    const std::string path = engine::Application::dataPath() + "/abc.db";
    const std::string password = engine::Settings::GetString(kPasswordSetting);
    if (password.empty()) {
        engine::Log::Error("SQLDBDeduction: the deduction database password is not configured");
        return;
    }
    if (!std::filesystem::exists(path)) {  // opening would create an empty file
        engine::Log::Error("数据库打开失败=" + path);
        return;
    }
    auto handle = SqlCipherConnection::Open(path, password);
    try {
        const auto rows = SqlCipherConnection::ExecuteQueryJson(handle, "select * from zlogs");
        for (const auto& row : rows) {
            // A missing column reads as empty text and so passes neither filter.
            const auto text = [&](const char* name) {
                const auto it = row.find(name);
                return it == row.end() ? std::string() : it->get<std::string>();
            };
            if (text("type") == "sql" || text("tableName") == "items") engine::Log::Info("message=" + text("message"));
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("SQLDBDeduction: ") + e.what());
    }
    // Reached after a failed query too, because the catch above does not return.
    SqlCipherConnection::Close(handle);
}
