/*
 * Runs DatabaseManger against real SQLite files in a temporary directory and checks tables, rows,
 * transactions, errors and indexes. Fixture tests drive one open manager and then compare either
 * the JSON text it returns or what Query reads from the same file through a separate connection.
 * As that second connection sees committed data alone, a test that begins a transaction ends it
 * before querying. Several tests prepare the file with raw SQL to reach states the manager does
 * not create itself, such as blob keys, tables without an index or a special conflict clause.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>

#include "storage/sqlcipher/database_manger.h"
#include "storage/sqlcipher/sql_cipher_connection.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace {

using util::json::Write;

// GoogleTest builds a new fixture object for every test, so each one starts with its own directory
// and an empty database, and no test depends on what another left behind.
class DatabaseMangerTest : public ::testing::Test {
protected:
    // Opening creates game.db if it is absent; the tests below rely on the manager being open
    // already and call DatabaseOpen again just after closing it.
    void SetUp() override { db.DatabaseOpen(path()); }
    std::string path() const { return (dir / "game.db").string(); }
    // Reads the file through a second, independent connection.
    std::string Query(const std::string& sql) {
        // The connection lives for one query and is closed before the result is returned, so it
        // holds no lock that could disturb the manager's next write.
        auto h = SqlCipherConnection::Open(path(), "");
        std::string out = SqlCipherConnection::ExecuteQuery(h, sql);
        SqlCipherConnection::Close(h);
        return out;
    }

    // Declared before db and therefore destroyed after it, so the manager is gone before the
    // directory object that holds its file is.
    testing_support::TempDir dir;
    DatabaseManger db;
};

TEST_F(DatabaseMangerTest, CreateKeyValuesTwiceAndTableQueries) {
    db.DatabaseTableCreateKeyValues("prefs");
    // Creating a table that exists must neither throw nor change it; the table list below still
    // shows a single entry.
    db.DatabaseTableCreateKeyValues("prefs");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("prefs")), R"([ "key", "value" ])");
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), R"([ "prefs" ])");
    EXPECT_TRUE(db.DatabaseTableIsExists("prefs"));
    EXPECT_FALSE(db.DatabaseTableIsExists("PREFS"));  // exact name comparison
    EXPECT_FALSE(db.DatabaseTableIsExists("missing"));

    // The column list is a JSON array of names, and every column is declared STRING. SQLite gives
    // that type name numeric affinity, which is why later tests see "007" come back as 7.
    db.DatabaseTableCreateInfos("items", R"(["id","name"])");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("items")), R"([ "id", "name" ])");
    EXPECT_EQ(Query("select sql from sqlite_master where name='items'"),
              R"x([ {"sql":"CREATE TABLE \"items\" (\"id\" STRING,\"name\" STRING)"} ])x");

    // A name occurring anywhere in the creation text counts as present.
    db.DatabaseTableCreateInfos("t", R"(["level_max"])");
    EXPECT_TRUE(db.DatabaseTableIsKeyExists("t", "LEVEL"));
    // The presence test ignores case and accepts a partial match: "LEVEL" is found inside
    // "level_max". Adding "level" is therefore skipped, while "gold" is added by the first call
    // and skipped by the second, leaving two columns.
    db.DatabaseTableAddKey("t", "level");
    db.DatabaseTableAddKey("t", "gold");
    db.DatabaseTableAddKey("t", "gold");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("t")), R"([ "level_max", "gold" ])");

    db.DatabaseTableDrop("t");
    // Dropping a table that is already gone does nothing and does not throw.
    db.DatabaseTableDrop("t");
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), R"([ "prefs", "items" ])");
    db.DatabaseDropAllTable();
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), "[  ]");
}

TEST_F(DatabaseMangerTest, InsertDropsDuplicateRowsAndUsesNumericAffinity) {
    db.DatabaseTableCreateKeyValues("prefs");
    db.DatabaseDataInsertInfo("prefs", "", R"([["a","1"],["a","1"]])");
    // Two identical rows in one call are stored once, so the count is 1 and not 2.
    EXPECT_EQ(Query("select count(*) as n from prefs"), R"([ {"n":"1"} ])");

    db.DatabaseDataInsertInfo("prefs", "", R"([["b","007"],["c","1.50"],["d","x y"]])");
    // Numeric affinity rewrites texts that look like numbers: "007" becomes the integer 7 and
    // "1.50" the real 1.5, while "x y" stays text. A caller that needs leading zeros cannot get
    // them back.
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("prefs")), R"([ {"a":"1", "b":"7", "c":"1.5", "d":"x y"} ])");
    EXPECT_EQ(Query("select typeof(value) as t from prefs where key='b'"), R"([ {"t":"integer"} ])");

    // The key list fixes how many of the first row's values are used.
    db.DatabaseTableCreateInfos("one", R"(["id"])");
    // One key is listed, so "5" is taken and "ignored" is dropped from the first row; the second
    // row supplies exactly the one value needed.
    db.DatabaseDataInsertInfo("one", R"(["id"])", R"([["5","ignored"],["6"]])");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("one", R"(["id"])")), R"([ {"id":"5"}, {"id":"6"} ])");

    // Escapes, numbers and white space read the same as plain texts.
    db.DatabaseTableCreateKeyValues("mixed");
    db.DatabaseDataInsertInfo("mixed", "", R"( [ [ "q\"uote" , "\u4e2d" ] ,["n", 5], ["f",2.50]] )");
    // The pairs went in as q"uote, n, f and come back as f, n, q"uote: callers cannot count on the
    // order in which they listed the rows of one insert.
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("mixed")), R"([ {"f":"2.5", "n":"5", "q\"uote":"中"} ])");
    // The exception type tells the two failures apart: valid JSON holding an unusable value, here
    // a boolean, raises SqlError, while text that does not parse, such as the trailing x below,
    // raises the JSON library's exception.
    EXPECT_THROW(db.DatabaseDataInsertInfo("mixed", "", R"([["a", true]])"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataInsertInfo("mixed", "", R"([["a", "b"]] x)"), nlohmann::json::exception);

    // Nothing happens for an empty row list; malformed inputs raise and insert nothing.
    db.DatabaseDataInsertInfo("prefs", "", "[]");
    db.DatabaseDataInsertInfo("prefs", "", "");
    EXPECT_THROW(db.DatabaseDataInsertInfo("prefs", "", R"([["only-one"]])"), storage::SqlError);
    // The first row is complete but the second is one value short, and the whole call is refused,
    // so "e" is not stored either.
    EXPECT_THROW(db.DatabaseDataInsertInfo("prefs", "", R"([["e","1"],["f"]])"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataInsertInfo("prefs", "", R"([["e","1"],)"), nlohmann::json::exception);
    EXPECT_THROW(db.DatabaseDataInsertInfo("missing", "", R"([["e","1"]])"), storage::SqlError);
    // Four rows remain, a, b, c and d from the two successful inserts above; none of the failed
    // calls added one.
    EXPECT_EQ(Query("select count(*) as n from prefs"), R"([ {"n":"4"} ])");
}

TEST_F(DatabaseMangerTest, LargeInsertKeepsUnionSemantics) {
    db.DatabaseTableCreateKeyValues("big");
    nlohmann::json rows = nlohmann::json::array();
    // Keys run from k0 to k699 and then repeat k0 to k499. Each repeat lies 700 rows behind its
    // first occurrence, so duplicates have to be dropped across the whole list and not just among
    // neighbours.
    for (int i = 0; i < 1200; ++i) rows.push_back({"k" + std::to_string(i % 700), "v"});
    db.DatabaseDataInsertInfo("big", "", rows.dump());
    // Comparing the row count with the distinct key count shows that no key was stored twice and
    // none was lost.
    EXPECT_EQ(Query("select count(*) as n, count(distinct key) as d from big"), R"([ {"n":"700", "d":"700"} ])");
    // A bad row anywhere inserts nothing.
    rows.push_back({"lonely"});
    // A fresh table is used so that a count of zero proves the 1200 good rows ahead of the bad one
    // were not kept.
    db.DatabaseTableCreateKeyValues("big2");
    EXPECT_THROW(db.DatabaseDataInsertInfo("big2", "", rows.dump()), storage::SqlError);
    EXPECT_EQ(Query("select count(*) as n from big2"), R"([ {"n":"0"} ])");
}

TEST_F(DatabaseMangerTest, UpdatesAndDeletes) {
    db.DatabaseTableCreateKeyValues("kv");
    // The keys are chosen to be awkward: two equal the column names, one is a number once stored,
    // and one contains a quote.
    db.DatabaseDataInsertInfo("kv", "", R"([["key","1"],["value","2"],["gold","3"],["7","seven"],["it's","q"]])");
    // The key "key" must be compared as text. Read as the column name, the condition would hold
    // for every row and set all five values to 100.
    db.DatabaseDataUpdateKeyValue("kv", "key", "100");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")),
              R"([ {"7":"seven", "gold":"3", "it's":"q", "key":"100", "value":"2"} ])");

    // For a key listed twice the first pair wins, so gold becomes 30 and not 999. The unknown key
    // "nokey" adds no row, which the count of five confirms.
    db.DatabaseDataUpdateMoreKeyValues("kv", R"([["gold","30"],["value","20"],["gold","999"],["nokey","x"]])");
    EXPECT_EQ(Query("select key, value from kv where key in ('gold','value') order by key"),
              R"([ {"key":"gold", "value":"30"}, {"key":"value", "value":"20"} ])");
    EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"5"} ])");

    db.DatabaseTableCreateInfos("hero", R"(["id","name","lv"])");
    db.DatabaseDataInsertInfo("hero", R"(["id","name","lv"])", R"([["1","a","1"],["2","b","1"]])");
    // Columns and new values are paired by position: name becomes "bee" and lv becomes 9 in the
    // row whose id is 2.
    db.DatabaseDataUpdateInfos("hero", "id", "2", R"(["name","lv"])", R"(["bee","9"])");
    // Two columns against one value cannot be paired; the call leaves the row alone and does not
    // throw, unlike an insert with a short row.
    db.DatabaseDataUpdateInfos("hero", "id", "1", R"(["name","lv"])", R"(["mismatch"])");  // nothing
    db.DatabaseDataUpdateInfo("hero", "name", "a", "lv", "5");
    // The names passed here are labels matched to the columns by position, not column names to
    // look up: x, y and z receive id, name and lv. A label beyond the last column gets an empty
    // text.
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("hero", R"(["x","y","z","extra"])")),
              R"([ {"x":"1", "y":"a", "z":"5", "extra":""}, {"x":"2", "y":"bee", "z":"9", "extra":""} ])");

    // This call takes the plain key, and "7" matches the stored integer 7. DatabaseDataDeleteInfo
    // below takes an SQL literal instead, so a text needs its quotes and a doubled inner quote.
    db.DatabaseDataDeleteKeyValue("kv", "7");
    db.DatabaseDataDeleteInfo("kv", "key", "'it''s'");
    // An empty list and an empty text both delete nothing; they do not mean "no condition". Five
    // rows less the two deleted above leave three.
    db.DatabaseDataDeleteMoreInfo("kv", "key", "[]");
    db.DatabaseDataDeleteMoreInfo("kv", "key", "");
    EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"3"} ])");
    // Each list element is an SQL literal of its own, and blanks around it are accepted.
    db.DatabaseDataDeleteMoreInfo("kv", "key", R"(["'gold'", " 'value' "])");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")), R"([ {"key":"100"} ])");
    db.DatabaseTableRemoveAll("kv");
    // An existing table without rows reads as an array with one empty object, a missing table as
    // an empty array, so callers can tell the two apart.
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")), "[ {} ]");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("missing")), "[  ]");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("missing", "")), "[  ]");
}

TEST_F(DatabaseMangerTest, InjectionAttemptsChangeNothing) {
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseTableCreateKeyValues("victim");
    db.DatabaseDataInsertInfo("kv", "", R"([["1","a"],["2","b"],["x","c"]])");
    db.DatabaseDataInsertInfo("victim", "", R"([["keep","me"]])");
    // A snapshot of the rows in key order; comparing against it later detects a changed value as
    // well as a lost row.
    const std::string before = Query("select * from kv order by key");

    // Delete values that are not exactly one literal are rejected and delete nothing.
    for (const char* value : {"1; drop table victim", "1 or 1=1", "'x' or '1'='1'", "'x'; drop table victim; --",
                              "'unterminated", "key", "NULL", "", "1 1", "(1)", "0x", "0x1g", "1e", "--1", "X'6'", "X'zz'", "\"open", "0x10000000000000000"}) {
        // Some of these are near misses: bare key names a column, 1e lacks its exponent digits,
        // X'6' has an odd number of hex digits, and the last value has 17 significant hex digits
        // where 64 bits hold 16.
        EXPECT_THROW(db.DatabaseDataDeleteInfo("kv", "key", value), storage::SqlError) << value;
        // The valid literal "1" comes first in the list and matches a row. That row must survive,
        // so the whole list has to be checked before anything is deleted.
        EXPECT_THROW(db.DatabaseDataDeleteMoreInfo("kv", "key", nlohmann::json::array({"1", value}).dump()),
                     storage::SqlError)
            << value;
    }
    EXPECT_EQ(Query("select * from kv order by key"), before);

    // Hostile identifiers are names, never SQL.
    EXPECT_THROW(db.DatabaseTableRemoveAll("kv; drop table victim"), storage::SqlError);
    // Column names are quoted as identifiers, so this expression is looked up as one column of
    // that name, which does not exist, and the statement fails.
    EXPECT_THROW(db.DatabaseDataDeleteInfo("kv", "key = key or key", "1"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataUpdateInfo("kv", "key", "1", "value = 'pwned', key", "z"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataUpdateKeyValue("kv\"; drop table victim; --", "1", "z"), storage::SqlError);
    // Reading a table that does not exist gives an empty array, whereas the changes above throw
    // for one.
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv\"; drop table victim; --")), "[  ]");
    db.DatabaseTableDrop("victim\"; drop table kv; --");  // no such table: nothing
    EXPECT_EQ(Query("select * from kv order by key"), before);
    EXPECT_EQ(Query("select * from victim"), R"([ {"key":"keep", "value":"me"} ])");

    // A table whose name carries quotes and SQL is just a table of that name.
    const std::string odd = "t\"; drop table victim; --'";
    db.DatabaseTableCreateInfos(odd, R"(["a\"b", "c'd"])");
    // With an empty key list the values go to the table's columns in order, here the two oddly
    // named ones.
    db.DatabaseDataInsertInfo(odd, "", R"([["1","2"]])");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys(odd)), R"([ "a\"b", "c'd" ])");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos(odd, R"(["p","q"])")), R"([ {"p":"1", "q":"2"} ])");
    // The name was used in creating, inserting and reading; victim still being there shows that no
    // part of it ran as a statement.
    EXPECT_TRUE(db.DatabaseTableIsExists("victim"));

    // Well-formed literals delete exactly the named rows: numbers match numbers, texts texts.
    db.DatabaseDataDeleteInfo("kv", "key", " 2 ");
    db.DatabaseDataDeleteInfo("kv", "key", "'x'");
    EXPECT_EQ(Query("select * from kv"), R"([ {"key":"1", "value":"a"} ])");
    // SQLite compares numbers by value, so the literal 1.0 matches the stored integer 1 and
    // removes the last row.
    db.DatabaseDataDeleteInfo("kv", "key", "1.0");
    EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"0"} ])");
}

TEST(DatabaseManger, OpenCloseAndClosedState) {
    testing_support::TempDir dir;
    DatabaseManger db;
    // Closed: everything does nothing.
    db.DatabaseTableCreateKeyValues("kv");
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), "[  ]");
    EXPECT_FALSE(db.DatabaseTableIsExists("kv"));
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")), "[  ]");
    // Beginning a transaction while closed is ignored as well; it must not throw or carry over
    // into the database opened next.
    db.DatabaseBegin();

    // The "URI = file:" prefix is accepted and removed: the plain path used further down opens the
    // same file and finds its rows.
    db.DatabaseOpen("URI = file:" + (dir / "first.db").string());
    db.DatabaseOpen((dir / "second.db").string());  // ignored while open
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseBegin();
    db.DatabaseDataInsertInfo("kv", "", R"([["a","1"]])");
    // The rollback discards row a, and the next transaction commits row b; after reopening, b
    // alone is found, so both took effect in the file.
    db.DatabaseRollback();
    db.DatabaseBegin();
    db.DatabaseDataInsertInfo("kv", "", R"([["b","2"]])");
    db.DatabaseCommit();
    EXPECT_THROW(db.DatabaseCommit(), storage::SqlError);  // no transaction
    db.DatabaseClose();
    // Closing twice is harmless, and the manager can be opened again afterwards.
    db.DatabaseClose();
    EXPECT_FALSE(db.IsOpen());
    // The second DatabaseOpen had to be ignored before it touched the disk, since opening and
    // writing would have created this file.
    EXPECT_FALSE(std::filesystem::exists(dir / "second.db"));

    db.DatabaseOpen((dir / "first.db").string());
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")), R"([ {"b":"2"} ])");
    db.DatabaseClose();
    EXPECT_THROW(db.DatabaseOpen((dir / "no" / "such" / "x.db").string()), storage::SqlError);
    // A failed open leaves the manager closed and not half open, so a later DatabaseOpen is not
    // ignored.
    EXPECT_FALSE(db.IsOpen());
}

}  // namespace

namespace {

// The rows of kv as "key=value" lines, in key order.
std::string Dump(DatabaseManger& db, const std::string& table) {
    // Joins each pair as key=value followed by a semicolon, in the order the manager returns them.
    // The table must exist, because a missing one yields an empty array that has no first element
    // to iterate.
    std::string out;
    const util::json::Value rows = db.DatabaseDataGetKeyValues(table);
    for (const auto& [k, v] : rows[0].items()) out += k + "=" + v.get<std::string>() + ";";
    return out;
}

}  // namespace

TEST_F(DatabaseMangerTest, ReadsAfterASchemaChangeSeeTheNewColumns) {
    // A column added after the table was read once.
    db.DatabaseTableCreateInfos("hero", R"(["id"])");
    db.DatabaseDataInsertInfo("hero", R"(["id"])", R"([["1"]])");
    // This read must come before the column is added. It lets the manager prepare its statement
    // for one column; the same call after DatabaseTableAddKey then shows whether the new column is
    // noticed.
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("hero", R"(["id","lv"])")), R"([ {"id":"1", "lv":""} ])");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("hero")), R"([ "id" ])");
    db.DatabaseTableAddKey("hero", "lv");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("hero")), R"([ "id", "lv" ])");
    db.DatabaseDataUpdateInfo("hero", "id", "1", "lv", "9");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("hero", R"(["id","lv"])")), R"([ {"id":"1", "lv":"9"} ])");

    // A table dropped and created again with more columns.
    db.DatabaseTableCreateInfos("kv", R"(["key"])");
    db.DatabaseDataInsertInfo("kv", R"(["key"])", R"([["a"]])");
    // A table with just a key column is read with empty values, hence "a=;" with nothing after the
    // equals sign.
    EXPECT_EQ(Dump(db, "kv"), "a=;");
    // The new table has the same name but two columns, so anything remembered about the old one
    // would give the wrong column count in the last check.
    db.DatabaseTableDrop("kv");
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseDataInsertInfo("kv", "", R"([["a","1"]])");
    EXPECT_EQ(Dump(db, "kv"), "a=1;");
}

TEST_F(DatabaseMangerTest, ReadErrorsAreErrorsNotShortResults) {
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseBegin();
    // Forty inserts of 100 rows give 4000 distinct keys with 200-byte values, at least 800,000
    // bytes, so the middle of the file lies well inside the row data.
    for (int i = 0; i < 40; ++i) {
        nlohmann::json rows = nlohmann::json::array();
        for (int j = 0; j < 100; ++j) rows.push_back({std::to_string(i * 100 + j), std::string(200, 'v')});
        db.DatabaseDataInsertInfo("kv", "", rows.dump());
    }
    db.DatabaseCommit();
    // The manager has to let go of the file first: another connection takes an exclusive lock on
    // it next, and later its bytes are overwritten directly.
    db.DatabaseClose();

    // Another connection holds the write lock: reads wait a little, then fail.
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
        // An exclusive transaction in SQLite's rollback journal mode keeps other connections from
        // reading too, not just from writing.
        ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        DatabaseManger locked;
        // Set before opening; it limits the wait for the lock to about 50 milliseconds, so the
        // test fails fast instead of hanging on each read.
        locked.busyTimeoutMs = 50;
        // Opening succeeds in spite of the lock, because SQLite does not read the file until the
        // first statement needs it. The error therefore shows up in the read that follows.
        locked.DatabaseOpen(path());
        try {
            locked.DatabaseTableIsExists("kv");
            ADD_FAILURE() << "a locked file read as a fresh one";
        } catch (const storage::SqlError& e) {
            // The SQLite result code has to survive in the exception, so that a caller can tell a
            // busy file from a broken one.
            EXPECT_EQ(e.code(), SQLITE_BUSY);
        }
        EXPECT_THROW(locked.DatabaseDataGetKeyValues("kv"), storage::SqlError);
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_TRUE(locked.DatabaseTableIsExists("kv"));  // and works once the lock is gone
    }

    // Damage the middle of the file: the read fails instead of returning part of the rows.
    {
        // Opening for both input and output keeps the existing content; output alone would
        // truncate the file.
        std::fstream f(path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0, std::ios::end);
        const auto size = static_cast<long>(f.tellp());
        f.seekp(size / 2);
        const std::string junk(8192, '\xA5');
        // The 8192 bytes start at the half-way point of a file far larger than that, so they
        // overwrite content without changing the length, and the header at the start stays intact.
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    DatabaseManger damaged;
    // Opening still works, as the damage is far from the start of the file; it is found when the
    // rows are read.
    damaged.DatabaseOpen(path());
    EXPECT_THROW(damaged.DatabaseDataGetKeyValues("kv"), storage::SqlError);
    EXPECT_THROW(damaged.DatabaseDataGetInfos("kv", ""), storage::SqlError);
}

TEST_F(DatabaseMangerTest, EmptyPathAndEmptyTableNameAreErrors) {
    DatabaseManger other;
    EXPECT_THROW(other.DatabaseOpen(""), storage::SqlError);
    // Once the prefix is removed nothing is left, so this counts as an empty path too.
    EXPECT_THROW(other.DatabaseOpen("URI = file:"), storage::SqlError);
    EXPECT_FALSE(other.IsOpen());

    // Each entry wraps one call with an empty table name. The loop reports its index, so a failure
    // names the entry that accepted it.
    const std::vector<std::function<void()>> calls = {
        [&] { db.DatabaseTableCreateKeyValues(""); },
        [&] { db.DatabaseTableCreateInfos("", R"(["id"])"); },
        [&] { db.DatabaseDataInsertInfo("", "", R"([["a","1"]])"); },
        [&] { db.DatabaseDataUpdateKeyValue("", "a", "1"); },
        [&] { db.DatabaseDataDeleteKeyValue("", "1"); },
        [&] { db.DatabaseTableAddKey("", "k"); },
        [&] { db.DatabaseDataGetKeyValues(""); },
        [&] { db.DatabaseTableIsExists(""); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " accepted an empty table name";
        } catch (const storage::SqlError& e) {
            // Checking the message and not just the type makes sure the manager's own name check
            // fired, not some later SQLite error such as a missing table.
            EXPECT_NE(std::string(e.what()).find("the table name is empty"), std::string::npos) << e.what();
        }
    }
    // SQLite itself permits a table with an empty name, so the schema is checked to make sure that
    // the two create calls left nothing behind.
    EXPECT_EQ(Query("select count(*) as n from sqlite_master"), R"([ {"n":"0"} ])");
}

TEST_F(DatabaseMangerTest, DeleteValuesTakeEverySingleSqlLiteral) {
    // The rows are written with raw SQL because the manager's JSON input has no form for blobs,
    // and this test needs them as keys.
    auto h = SqlCipherConnection::Open(path(), "");
    ASSERT_EQ(SqlCipherConnection::ExecuteNonQuery(h, "create table kv (key STRING, value STRING)"), SQLITE_DONE);
    ASSERT_EQ(SqlCipherConnection::ExecuteNonQuery(
                  h, "insert into kv values (16,'int'), (-16,'neg'), (X'6869','blob'), ('word','text'), "
                     "('key','word key'), ('say \"hi\"','quotes'), (X'','empty blob')"),
              SQLITE_DONE);
    SqlCipherConnection::Close(h);
    // Keys of every storage class are read back as text: numbers as digits, a blob as its bytes,
    // and the empty blob as an empty key.
    ASSERT_EQ(Dump(db, "kv"), "16=int;-16=neg;hi=blob;word=text;key=word key;say \"hi\"=quotes;=empty blob;");

    // Pairs a literal with the single row it must delete. 0x10 is 16, and leading zeros do not
    // count towards the 16-digit limit, so the 17-digit form is valid. "key" in double quotes must
    // mean the text and not the column, or every row would match.
    struct Case {
        const char* value;
        const char* gone;  // the value column of the row it deletes
    } cases[] = {
        {"0x10", "int"},        {"0x00000000000000010", "int"}, {"-0X10", "neg"},          {"X'6869'", "blob"},
        {"\"word\"", "text"},   {"\"key\"", "word key"},   {"'say \"hi\"'", "quotes"},
        {" x'' ", "empty blob"}, {"\"say \"\"hi\"\"\"", "quotes"},
    };
    for (const auto& c : cases) {
        // Emptying and refilling the table gives each case the same seven rows, whatever the case
        // before it deleted.
        db.DatabaseTableRemoveAll("kv");
        auto h2 = SqlCipherConnection::Open(path(), "");
        SqlCipherConnection::ExecuteNonQuery(
            h2, "insert into kv values (16,'int'), (-16,'neg'), (X'6869','blob'), ('word','text'), "
                "('key','word key'), ('say \"hi\"','quotes'), (X'','empty blob')");
        SqlCipherConnection::Close(h2);
        db.DatabaseDataDeleteInfo("kv", "key", c.value);
        EXPECT_EQ(Query("select value from kv where value = '" + std::string(c.gone) + "'"), "[  ]") << c.value;
        // Seven rows less one leaves six; together with the check above, this shows that the right
        // row went and no other.
        EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"6"} ])") << c.value;
    }
    // Continues from the last case, which removed the row "quotes". Of the six left, the int, blob
    // and text rows go, which leaves three.
    db.DatabaseDataDeleteMoreInfo("kv", "key", R"(["0x10", "X'6869'", "\"word\""])");
    EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"3"} ])");
}

TEST_F(DatabaseMangerTest, RealNumbersReadBackAsTheirShortestText) {
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseDataInsertInfo("kv", "", R"([["pi","3.141592653589793"],["big","1e20"],["tenth","0.1"],["half","1.50"],["n","007"]])");
    // A real is written with the fewest digits that give the same number, so 0.1 stays 0.1.
    // Exponents carry a capital E, a sign and at least two digits: 1e20 reads as 1E+20, and 2.5e-7
    // below as 2.5E-07.
    EXPECT_EQ(Dump(db, "kv"), "big=1E+20;half=1.5;n=7;pi=3.141592653589793;tenth=0.1;");
    db.DatabaseTableCreateInfos("one", R"(["x"])");
    db.DatabaseDataInsertInfo("one", R"(["x"])", R"([["2.5e-7"]])");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("one", R"(["x"])")), R"([ {"x":"2.5E-07"} ])");
}

TEST_F(DatabaseMangerTest, KeyColumnsAreIndexedAndOldFilesGainTheIndex) {
    // Asks SQLite how it would run an equality search on the column. The plan text contains "USING
    // INDEX" when an index serves the search; otherwise the table is scanned.
    const auto plan = [&](const std::string& table, const std::string& column) {
        return Query("explain query plan select * from \"" + table + "\" where \"" + column + "\" = 'x'");
    };
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseTableCreateInfos("hero", R"(["id","name"])");
    EXPECT_NE(plan("kv", "key").find("USING INDEX"), std::string::npos);
    EXPECT_NE(plan("hero", "id").find("USING INDEX"), std::string::npos);

    // A table from a file written before the index existed gets it on first use.
    db.DatabaseClose();
    auto h = SqlCipherConnection::Open(path(), "");
    SqlCipherConnection::ExecuteNonQuery(h, "create table old (key STRING, value STRING)");
    SqlCipherConnection::ExecuteNonQuery(h, "insert into old values ('a', '1'), ('b', '2')");
    SqlCipherConnection::Close(h);
    db.DatabaseOpen(path());
    // Opening the file does not add the index by itself; this is the baseline that makes the check
    // after the update meaningful.
    EXPECT_EQ(plan("old", "key").find("USING INDEX"), std::string::npos);
    // An update by key is the first use that needs the search, and it creates the index before or
    // while changing the row. The existing row a must come through unchanged.
    db.DatabaseDataUpdateKeyValue("old", "b", "20");
    EXPECT_NE(plan("old", "key").find("USING INDEX"), std::string::npos);
    EXPECT_EQ(Dump(db, "old"), "a=1;b=20;");
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), R"([ "kv", "hero", "old" ])");  // indexes are no tables

    // Dropped with its table; a table created again gets it again.
    db.DatabaseTableDrop("kv");
    // The schema table lists an index under the tbl_name of its table, so a count of zero covers
    // the table and its index together.
    EXPECT_EQ(Query("select count(*) as n from sqlite_master where tbl_name = 'kv'"), R"([ {"n":"0"} ])");
    db.DatabaseTableCreateKeyValues("kv");
    EXPECT_NE(plan("kv", "key").find("USING INDEX"), std::string::npos);
}

TEST_F(DatabaseMangerTest, StatementCacheStaysBoundedAndKeepsWorking) {
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseDataInsertInfo("kv", "", R"([["a","1"]])");
    db.DatabaseBegin();
    // Three times the limit is enough to fill the cache and replace its content repeatedly. The
    // update has the same SQL text on each pass, with just the value differing, while every create
    // is a new text.
    for (int i = 0; i < 3 * static_cast<int>(DatabaseManger::kStatementCacheLimit); ++i) {
        db.DatabaseDataUpdateInfo("kv", "key", "a", "value", std::to_string(i));  // the same statement
        db.DatabaseTableCreateKeyValues("t" + std::to_string(i));                 // a new one each time
        // Checked on each pass, since a cache trimmed just at commit would satisfy a single check
        // at the end.
        EXPECT_LE(db.CachedStatementCount(), DatabaseManger::kStatementCacheLimit);
    }
    db.DatabaseCommit();
    // The last pass has i = 383, as the limit is 128 and 3 × 128 = 384. Finding that value shows
    // that the update still works after so many statements were replaced.
    EXPECT_EQ(Dump(db, "kv"), "a=383;");
}

TEST_F(DatabaseMangerTest, FailedRollbackOfAFailedBulkChangeIsLogged) {
    // A conflict clause that rolls back the whole transaction takes the savepoint with it.
    auto h = SqlCipherConnection::Open(path(), "");
    // Made with raw SQL because the manager has no way to declare this clause, which makes SQLite
    // end the whole transaction when a key repeats.
    SqlCipherConnection::ExecuteNonQuery(h, "create table kv (key STRING UNIQUE ON CONFLICT ROLLBACK, value STRING)");
    SqlCipherConnection::Close(h);
    nlohmann::json pairs = nlohmann::json::array();
    for (int i = 0; i < 1200; ++i) pairs.push_back({std::to_string(i), "v"});
    // The row differs from the earlier "7", "v" in its value, so it is not dropped as a duplicate
    // and reaches the unique key, where it conflicts.
    pairs.push_back({"7", "w"});  // a second row for key 7, in a later chunk
    testing_support::LogCapture log(true);
    EXPECT_THROW(db.DatabaseDataInsertInfo("kv", "", pairs.dump()), storage::SqlError);
    // By the time the manager tries to undo the change, the savepoint no longer exists, so that
    // step fails as well. This second failure goes to the log, and the caller still gets the
    // SqlError of the insert.
    EXPECT_TRUE(log.Contains("DatabaseManger: rolling back a failed change failed")) << log.All();
    EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"0"} ])");
}
