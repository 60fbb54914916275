/*
 * Checks which rows of an encrypted database's zlogs table the deduction run writes to the log,
 * and that a key that does not fit is reported as an error. The test builds the database itself
 * and passes folder and key through the global Application and Settings. A log listener collects
 * the output for the comparisons.
 */
#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "storage/sqlcipher/sql_cipher_connection.h"
#include "storage/sqlcipher/sql_db_deduction.h"
#include "engine/app/application.h"
#include "temp_dir.h"

TEST(SQLDBDeduction, LogsSqlAndItemRowsOfTheKeyedLogTable) {
    testing_support::TempDir dir;
    const std::string key = "c2VjcmV0LWtleS0xMjM=";  // 20 characters, base64
    auto h = SqlCipherConnection::Open((dir / "abc.db").string(), key);
    SqlCipherConnection::ExecuteNonQuery(h, "create table zlogs(type, tableName, message)");
    // Row one matches by type 'sql', row two by tableName 'items' and row three by neither, so the
    // log must show one and two.
    SqlCipherConnection::ExecuteNonQuery(h, "insert into zlogs values('sql','bag','one'),('ui','items','two'),"
                                            "('ui','bag','skipped')");
    SqlCipherConnection::Close(h);

    engine::Log::SetMainThread();
    std::vector<std::string> info, errors;
    const int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
        (m.type == engine::LogType::Error ? errors : info).push_back(m.text);
    });
    engine::ApplicationConfig app;
    app.gameDir = dir.str();
    app.dataPath = dir.str();
    app.createFolders = false;
    engine::Application::Configure(app);
    engine::Settings::Set({{"storage", {{"deductionPassword", key}}}});
    SQLDBDeduction().Deduction();
    EXPECT_EQ(info, (std::vector<std::string>{"message=one", "message=two"}));
    EXPECT_TRUE(errors.empty());

    engine::Settings::Set({{"storage", {{"deductionPassword", "wrong-key-wrong-key="}}}});
    SQLDBDeduction().Deduction();
    // The vector is not cleared between runs, so 1 here and 2 after the next run mean one new
    // error each.
    EXPECT_EQ(errors.size(), 1u);
    engine::Settings::Set({{"storage", {{"deductionPassword", ""}}}});
    SQLDBDeduction().Deduction();
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].find(key), std::string::npos);
    engine::Settings::Reset();
    // The listener captures info and errors by reference, so it has to go before they do.
    engine::Log::RemoveListener(id);
}
