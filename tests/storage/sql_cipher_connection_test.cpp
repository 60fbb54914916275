/*
 * Exercises SqlCipherConnection directly from C++, on database files in a temporary folder per
 * test. The checks cover quoting, encryption, the exact text of query results, blobs, logging and
 * failures. Some go around the class on purpose: the sqlite3 command-line tool and raw file reads
 * show what is really on disk, and a second raw connection holds a lock. Two kinds of failure are
 * kept apart throughout: a statement that cannot be prepared throws, while a failing step gives
 * ExecuteNonQuery a result code but makes the row-reading calls throw. Handles are closed by hand,
 * before a file is inspected from outside.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/log/log.h"
#include "storage/sqlcipher/sql_cipher_connection.h"
#include "boot/config/ec_global.h"
#include "temp_dir.h"
#include "log_capture.h"

namespace {

using SC = SqlCipherConnection;

// Runs the plain sqlite3 command-line tool; returns its exit status and output.
std::pair<int, std::string> PlainSqlite(const std::string& file, const std::string& sql) {
    // The shell sees the file in single quotes and the SQL in double quotes, so callers must keep
    // those characters, and $ or backticks in the SQL, out of the arguments. 2>&1 puts error
    // messages into the returned text, where the keyed-file test looks for them.
    const std::string cmd = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
    // This is the wait status from pclose, not the bare exit code, so callers should only compare
    // it with zero; -1 means the command could not be started.
    const int status = p ? pclose(p) : -1;
    return {status, out};
}

using testing_support::LogCapture;

}  // namespace

TEST(SqlCipherConnection, Quote) {
    EXPECT_EQ(SC::Quote(std::string_view("O'Brien")), "'O''Brien'");
    EXPECT_EQ(SC::Quote(std::nullopt), "NULL");
    EXPECT_EQ(SC::Quote(std::string_view("")), "''");
    // Each of the two quotes is doubled to make four, and the enclosing pair makes six.
    EXPECT_EQ(SC::Quote(std::string_view("''")), "''''''");
}

TEST(SqlCipherConnection, RunsOnSqlCipherNotPlainSqlite) {
    testing_support::TempDir dir;
    auto db = SC::Open((dir / "v.db").string(), "");
    ASSERT_NE(db, nullptr);
    // Only SQLCipher answers this pragma.
    const auto rows = SC::ExecuteQueryJson(db, "pragma cipher_version");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].begin()->get<std::string>().empty());
    SC::Close(db);
}

TEST(SqlCipherConnection, UnkeyedFileIsPlainSqliteAndKeyedIsNot) {
    testing_support::TempDir dir;
    const std::string plain = (dir / "plain.db").string();
    const std::string keyed = (dir / "keyed.db").string();
    // A static flag shared by the whole process, so it is reset once both files are written, to
    // keep it from affecting other tests.
    ECGlobal::IsLogDB = true;
    LogCapture log;

    auto a = SC::Open(plain, "");
    EXPECT_EQ(SC::ExecuteNonQuery(a, "create table t(x)"), SQLITE_DONE);
    EXPECT_EQ(SC::ExecuteNonQuery(a, "insert into t values('plain-marker')"), SQLITE_DONE);
    SC::Close(a);

    // The quote in the middle must be escaped when the key goes into its statement; the reopen
    // with the same key further down confirms that it round-trips.
    const std::string secret = "s3cr'et-key";
    auto b = SC::Open(keyed, secret);
    EXPECT_EQ(SC::ExecuteNonQuery(b, "create table t(x)"), SQLITE_DONE);
    EXPECT_EQ(SC::ExecuteNonQuery(b, "insert into t values('keyed-marker')"), SQLITE_DONE);
    SC::Close(b);
    ECGlobal::IsLogDB = false;

    EXPECT_EQ(PlainSqlite(plain, "select x from t").second, "plain-marker\n");
    const auto [status, out] = PlainSqlite(keyed, "select x from t");
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("not a database"), std::string::npos) << out;
    const std::string bytes = testing_support::TempDir::Read(keyed);
    // The inserted text must not be readable in the raw file. The plain file, read just before by
    // the ordinary tool, is the counterpart.
    EXPECT_EQ(bytes.find("keyed-marker"), std::string::npos);

    // The right key reads it; a wrong key does not.
    auto c = SC::Open(keyed, secret);
    EXPECT_EQ(SC::ExecuteQuery(c, "select x from t"), R"([ {"x":"keyed-marker"} ])");
    SC::Close(c);
    auto d = SC::Open(keyed, "wrong");
    // Open does not report the wrong key; the first read of the file does, so the query is what
    // throws.
    EXPECT_THROW(SC::ExecuteQuery(d, "select x from t"), storage::SqlError);
    SC::Close(d);

    // Opening is logged, the key and its statement never are.
    const std::string all = log.All();
    EXPECT_NE(all.find("Open db>>>" + keyed), std::string::npos);
    // Searches only for the part before the quote, so the key would be found even if it were
    // logged in escaped form, with the quote doubled.
    EXPECT_EQ(all.find("s3cr"), std::string::npos) << all;
    EXPECT_EQ(all.find("pragma key"), std::string::npos) << all;
}

TEST(SqlCipherConnection, QueryTextsToTheCharacter) {
    testing_support::TempDir dir;
    auto db = SC::Open((dir / "q.db").string(), "");
    // Column n has no declared type, so SQLite keeps each value as given: 1.50 is stored as a real
    // and later prints as "1.5".
    SC::ExecuteNonQuery(db, "create table t(id integer, name text, n)");
    EXPECT_EQ(SC::ExecuteQuery(db, "select * from t"), "[  ]");
    SC::ExecuteNonQuery(db, "insert into t values(1, 'x', NULL)");
    EXPECT_EQ(SC::ExecuteQuery(db, "select id, name from t"), R"([ {"id":"1", "name":"x"} ])");
    SC::ExecuteNonQuery(db, "insert into t values(2, 'say \"中\"', 1.50)");
    // NULL is rendered as an empty string, so readers of this text cannot tell it from an empty
    // value.
    EXPECT_EQ(SC::ExecuteQuery(db, "select * from t"),
              R"([ {"id":"1", "name":"x", "n":""}, {"id":"2", "name":"say \"中\"", "n":"1.5"} ])");

    EXPECT_TRUE(SC::ExecuteBoolQuery(db, "select 1 from t where id = 2"));
    EXPECT_FALSE(SC::ExecuteBoolQuery(db, "select 1 from t where id = 3"));
    EXPECT_FALSE(SC::ExecuteBoolQuery(nullptr, "select 1"));
    EXPECT_EQ(SC::ExecuteQuery(nullptr, "select 1"), "[  ]");

    try {
        SC::ExecuteNonQuery(db, "select * from missing_table");
        // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
        FAIL() << "no error";
    } catch (const storage::SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("no such table: missing_table"), std::string::npos);
    }
    // Step failures come back as codes.
    SC::ExecuteNonQuery(db, "create table u(x unique)");
    EXPECT_EQ(SC::ExecuteNonQuery(db, "insert into u values(1)"), SQLITE_DONE);
    // The statement prepares well and fails only when it runs, so the unique violation is a
    // returned code, in contrast to the missing table above, which throws.
    EXPECT_EQ(SC::ExecuteNonQuery(db, "insert into u values(1)"), SQLITE_CONSTRAINT);
    SC::Close(db);
}

TEST(SqlCipherConnection, BlobsInAndOut) {
    testing_support::TempDir dir;
    auto db = SC::Open((dir / "b.db").string(), "k");
    SC::ExecuteNonQuery(db, "create table files(name text, data blob)");
    const std::string three("\x00\x01\xff", 3);
    const auto in = dir.Write("in.bin", three);
    const auto empty = dir.Write("empty.bin", "");
    EXPECT_EQ(SC::ExecuteInsertBlob(db, "insert into files values('three', ?)", in.string()), SQLITE_DONE);
    EXPECT_EQ(SC::ExecuteInsertBlob(db, "insert into files values('empty', ?)", empty.string()), SQLITE_DONE);
    // The empty file must be stored as a blob of length 0, not as NULL, which typeof would show.
    // The x delimiter is needed because the text contains )" after length(data, which would end an
    // ordinary raw string.
    EXPECT_EQ(SC::ExecuteQuery(db, "select name, length(data), typeof(data) from files"),
              R"x([ {"name":"three", "length(data)":"3", "typeof(data)":"blob"}, )x"
              R"x({"name":"empty", "length(data)":"0", "typeof(data)":"blob"} ])x");
    EXPECT_THROW(SC::ExecuteInsertBlob(db, "insert into files values('x', ?)", (dir / "missing").string()),
                 std::filesystem::filesystem_error);
    // A folder exists but is no readable file, and it has to fail in the same way as a missing
    // path.
    EXPECT_THROW(SC::ExecuteInsertBlob(db, "insert into files values('x', ?)", dir.str()),
                 std::filesystem::filesystem_error);

    const auto out = dir / "out.bin";
    EXPECT_EQ(SC::ExecuteBlobQuery(db, "select data from files where name = 'three'", out.string()), SQLITE_OK);
    EXPECT_EQ(testing_support::TempDir::Read(out), three);
    // The last blob cell wins; the file is replaced.
    EXPECT_EQ(SC::ExecuteBlobQuery(db, "select data from files order by name desc", out.string()), SQLITE_OK);
    // Sorted descending, the rows are three, then empty, so the zero-length blob is written last
    // and replaces the three bytes from the first export.
    EXPECT_EQ(testing_support::TempDir::Read(out), "");
    // No temporary files are left beside the target.
    size_t files = 0;
    // Adds 1 for each entry whose extension is not .db: in.bin, empty.bin and out.bin make 3. A
    // leftover b.db-journal would count as well, since its extension is .db-journal.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().extension() != ".db";
    EXPECT_EQ(files, 3u);
    SC::Close(db);
}

TEST(SqlCipherConnection, CopyFromListsTables) {
    testing_support::TempDir dir;
    auto db = SC::Open((dir / "c.db").string(), "");
    SC::ExecuteNonQuery(db, "create table a(x)");
    // Created after the table, so the captured lines begin with those of CopyFrom.
    LogCapture log;
    SC::CopyFrom(db, "unused");
    SC::CopyFrom(nullptr, "unused");
    SC::Close(db);
    ASSERT_GE(log.lines.size(), 2u);
    // Each row starts with its number, counted from 0, followed by one line per column: type and
    // name come first, as in SQLite's schema table.
    EXPECT_EQ(log.lines[0], ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>0");
    EXPECT_EQ(log.lines[1], ">>>>>>>type=table");
    EXPECT_EQ(log.lines[2], ">>>>>>>name=a");
}

TEST(SqlCipherConnection, KeyThatCannotBeAppliedRefusesTheOpen) {
    testing_support::TempDir dir;
    const std::string file = (dir / "cut.db").string();
    LogCapture log(true);
    // The NUL byte would cut the key statement short and leave the connection unkeyed.
    EXPECT_EQ(SC::Open(file, std::string("ab\0cd", 5)), nullptr);
    EXPECT_TRUE(log.Contains("数据库打开失败=" + file));
    EXPECT_EQ(log.All().find("pragma key"), std::string::npos);
    EXPECT_EQ(testing_support::TempDir::Read(file), "");  // nothing written in the clear
}

TEST(SqlCipherConnection, FailingStepsRaiseInsteadOfEndingTheRows) {
    testing_support::TempDir dir;
    const std::string file = (dir / "rows.db").string();
    auto h = SC::Open(file, "");
    SC::ExecuteNonQuery(h, "create table t(x)");
    SC::ExecuteNonQuery(h, "begin");
    // 3000 rows of 300 characters make about 900,000 bytes, so the table spans many pages and the
    // middle of the file is certain to be row data. The surrounding transaction avoids a commit
    // for each insert.
    for (int i = 0; i < 3000; ++i) SC::ExecuteNonQuery(h, "insert into t values('" + std::string(300, 'r') + "')");
    SC::ExecuteNonQuery(h, "commit");
    SC::Close(h);

    // A lock held by another connection.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections from reading too, so even a select runs
    // into the lock.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    auto locked = SC::Open(file, "");
    // Limits the wait for the lock to about 50 ms per attempt, so the test stays quick.
    sqlite3_busy_timeout(locked, 50);
    // A plain false would look the same as a query without rows, so the lock has to surface as an
    // exception.
    EXPECT_THROW(SC::ExecuteBoolQuery(locked, "select 1 from t"), storage::SqlError);
    EXPECT_THROW(SC::ExecuteQueryJson(locked, "select count(*) from t"), storage::SqlError);
    SC::Close(locked);
    // The lock must be released and the connection closed before the file is altered and opened
    // again.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // A damaged page in the middle of the table.
    {
        // Opening for both input and output keeps the existing content; output alone would
        // truncate the file.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0, std::ios::end);
        const auto size = static_cast<long>(f.tellp());
        f.seekp(size / 2);
        // With SQLite's usual 4096-byte pages, a run of 8192 bytes covers at least one whole page
        // wherever it starts, page header included.
        const std::string junk(8192, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    auto damaged = SC::Open(file, "");
    // Rows ahead of the damage can still be read, so the query fails midway. It must throw and not
    // pass off the rows read so far as the full result.
    EXPECT_THROW(SC::ExecuteQuery(damaged, "select x from t"), storage::SqlError);
    SC::Close(damaged);
}
