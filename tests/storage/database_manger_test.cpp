#include <gtest/gtest.h>

#include "storage/sqlcipher/database_manger.h"
#include "storage/sqlcipher/sql_cipher_connection.h"
#include "temp_dir.h"

namespace {

using util::json::Write;

class DatabaseMangerTest : public ::testing::Test {
protected:
    void SetUp() override { db.DatabaseOpen(path()); }
    std::string path() const { return (dir / "game.db").string(); }
    // Reads the file through a second, independent connection.
    std::string Query(const std::string& sql) {
        auto h = SqlCipherConnection::Open(path(), "");
        std::string out = SqlCipherConnection::ExecuteQuery(h, sql);
        SqlCipherConnection::Close(h);
        return out;
    }

    testing_support::TempDir dir;
    DatabaseManger db;
};

TEST_F(DatabaseMangerTest, CreateKeyValuesTwiceAndTableQueries) {
    db.DatabaseTableCreateKeyValues("prefs");
    db.DatabaseTableCreateKeyValues("prefs");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("prefs")), R"([ "key", "value" ])");
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), R"([ "prefs" ])");
    EXPECT_TRUE(db.DatabaseTableIsExists("prefs"));
    EXPECT_FALSE(db.DatabaseTableIsExists("PREFS"));  // exact name comparison
    EXPECT_FALSE(db.DatabaseTableIsExists("missing"));

    db.DatabaseTableCreateInfos("items", R"(["id","name"])");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("items")), R"([ "id", "name" ])");
    EXPECT_EQ(Query("select sql from sqlite_master where name='items'"),
              R"x([ {"sql":"CREATE TABLE \"items\" (\"id\" STRING,\"name\" STRING)"} ])x");

    // A name occurring anywhere in the creation text counts as present.
    db.DatabaseTableCreateInfos("t", R"(["level_max"])");
    EXPECT_TRUE(db.DatabaseTableIsKeyExists("t", "LEVEL"));
    db.DatabaseTableAddKey("t", "level");
    db.DatabaseTableAddKey("t", "gold");
    db.DatabaseTableAddKey("t", "gold");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys("t")), R"([ "level_max", "gold" ])");

    db.DatabaseTableDrop("t");
    db.DatabaseTableDrop("t");
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), R"([ "prefs", "items" ])");
    db.DatabaseDropAllTable();
    EXPECT_EQ(Write(db.DatabaseGetAllTable()), "[  ]");
}

TEST_F(DatabaseMangerTest, InsertDropsDuplicateRowsAndUsesNumericAffinity) {
    db.DatabaseTableCreateKeyValues("prefs");
    db.DatabaseDataInsertInfo("prefs", "", R"([["a","1"],["a","1"]])");
    EXPECT_EQ(Query("select count(*) as n from prefs"), R"([ {"n":"1"} ])");

    db.DatabaseDataInsertInfo("prefs", "", R"([["b","007"],["c","1.50"],["d","x y"]])");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("prefs")), R"([ {"a":"1", "b":"7", "c":"1.5", "d":"x y"} ])");
    EXPECT_EQ(Query("select typeof(value) as t from prefs where key='b'"), R"([ {"t":"integer"} ])");

    // The key list fixes how many of the first row's values are used.
    db.DatabaseTableCreateInfos("one", R"(["id"])");
    db.DatabaseDataInsertInfo("one", R"(["id"])", R"([["5","ignored"],["6"]])");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("one", R"(["id"])")), R"([ {"id":"5"}, {"id":"6"} ])");

    // Escapes, numbers and white space read the same as plain texts.
    db.DatabaseTableCreateKeyValues("mixed");
    db.DatabaseDataInsertInfo("mixed", "", R"( [ [ "q\"uote" , "\u4e2d" ] ,["n", 5], ["f",2.50]] )");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("mixed")), R"([ {"f":"2.5", "n":"5", "q\"uote":"中"} ])");
    EXPECT_THROW(db.DatabaseDataInsertInfo("mixed", "", R"([["a", true]])"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataInsertInfo("mixed", "", R"([["a", "b"]] x)"), nlohmann::json::exception);

    // Nothing happens for an empty row list; malformed inputs raise and insert nothing.
    db.DatabaseDataInsertInfo("prefs", "", "[]");
    db.DatabaseDataInsertInfo("prefs", "", "");
    EXPECT_THROW(db.DatabaseDataInsertInfo("prefs", "", R"([["only-one"]])"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataInsertInfo("prefs", "", R"([["e","1"],["f"]])"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataInsertInfo("prefs", "", R"([["e","1"],)"), nlohmann::json::exception);
    EXPECT_THROW(db.DatabaseDataInsertInfo("missing", "", R"([["e","1"]])"), storage::SqlError);
    EXPECT_EQ(Query("select count(*) as n from prefs"), R"([ {"n":"4"} ])");
}

TEST_F(DatabaseMangerTest, LargeInsertKeepsUnionSemantics) {
    db.DatabaseTableCreateKeyValues("big");
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 1200; ++i) rows.push_back({"k" + std::to_string(i % 700), "v"});
    db.DatabaseDataInsertInfo("big", "", rows.dump());
    EXPECT_EQ(Query("select count(*) as n, count(distinct key) as d from big"), R"([ {"n":"700", "d":"700"} ])");
    // A bad row anywhere inserts nothing.
    rows.push_back({"lonely"});
    db.DatabaseTableCreateKeyValues("big2");
    EXPECT_THROW(db.DatabaseDataInsertInfo("big2", "", rows.dump()), storage::SqlError);
    EXPECT_EQ(Query("select count(*) as n from big2"), R"([ {"n":"0"} ])");
}

TEST_F(DatabaseMangerTest, UpdatesAndDeletes) {
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseDataInsertInfo("kv", "", R"([["key","1"],["value","2"],["gold","3"],["7","seven"],["it's","q"]])");
    db.DatabaseDataUpdateKeyValue("kv", "key", "100");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")),
              R"([ {"7":"seven", "gold":"3", "it's":"q", "key":"100", "value":"2"} ])");

    db.DatabaseDataUpdateMoreKeyValues("kv", R"([["gold","30"],["value","20"],["gold","999"],["nokey","x"]])");
    EXPECT_EQ(Query("select key, value from kv where key in ('gold','value') order by key"),
              R"([ {"key":"gold", "value":"30"}, {"key":"value", "value":"20"} ])");
    EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"5"} ])");

    db.DatabaseTableCreateInfos("hero", R"(["id","name","lv"])");
    db.DatabaseDataInsertInfo("hero", R"(["id","name","lv"])", R"([["1","a","1"],["2","b","1"]])");
    db.DatabaseDataUpdateInfos("hero", "id", "2", R"(["name","lv"])", R"(["bee","9"])");
    db.DatabaseDataUpdateInfos("hero", "id", "1", R"(["name","lv"])", R"(["mismatch"])");  // nothing
    db.DatabaseDataUpdateInfo("hero", "name", "a", "lv", "5");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("hero", R"(["x","y","z","extra"])")),
              R"([ {"x":"1", "y":"a", "z":"5", "extra":""}, {"x":"2", "y":"bee", "z":"9", "extra":""} ])");

    db.DatabaseDataDeleteKeyValue("kv", "7");
    db.DatabaseDataDeleteInfo("kv", "key", "'it''s'");
    db.DatabaseDataDeleteMoreInfo("kv", "key", "[]");
    db.DatabaseDataDeleteMoreInfo("kv", "key", "");
    EXPECT_EQ(Query("select count(*) as n from kv"), R"([ {"n":"3"} ])");
    db.DatabaseDataDeleteMoreInfo("kv", "key", R"(["'gold'", " 'value' "])");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")), R"([ {"key":"100"} ])");
    db.DatabaseTableRemoveAll("kv");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")), "[ {} ]");
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("missing")), "[  ]");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos("missing", "")), "[  ]");
}

TEST_F(DatabaseMangerTest, InjectionAttemptsChangeNothing) {
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseTableCreateKeyValues("victim");
    db.DatabaseDataInsertInfo("kv", "", R"([["1","a"],["2","b"],["x","c"]])");
    db.DatabaseDataInsertInfo("victim", "", R"([["keep","me"]])");
    const std::string before = Query("select * from kv order by key");

    // Delete values that are not exactly one literal are rejected and delete nothing.
    for (const char* value : {"1; drop table victim", "1 or 1=1", "'x' or '1'='1'", "'x'; drop table victim; --",
                              "'unterminated", "key", "NULL", "", "1 1", "(1)", "0x10", "1e", "--1"}) {
        EXPECT_THROW(db.DatabaseDataDeleteInfo("kv", "key", value), storage::SqlError) << value;
        EXPECT_THROW(db.DatabaseDataDeleteMoreInfo("kv", "key", nlohmann::json::array({"1", value}).dump()),
                     storage::SqlError)
            << value;
    }
    EXPECT_EQ(Query("select * from kv order by key"), before);

    // Hostile identifiers are names, never SQL.
    EXPECT_THROW(db.DatabaseTableRemoveAll("kv; drop table victim"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataDeleteInfo("kv", "key = key or key", "1"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataUpdateInfo("kv", "key", "1", "value = 'pwned', key", "z"), storage::SqlError);
    EXPECT_THROW(db.DatabaseDataUpdateKeyValue("kv\"; drop table victim; --", "1", "z"), storage::SqlError);
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv\"; drop table victim; --")), "[  ]");
    db.DatabaseTableDrop("victim\"; drop table kv; --");  // no such table: nothing
    EXPECT_EQ(Query("select * from kv order by key"), before);
    EXPECT_EQ(Query("select * from victim"), R"([ {"key":"keep", "value":"me"} ])");

    // A table whose name carries quotes and SQL is just a table of that name.
    const std::string odd = "t\"; drop table victim; --'";
    db.DatabaseTableCreateInfos(odd, R"(["a\"b", "c'd"])");
    db.DatabaseDataInsertInfo(odd, "", R"([["1","2"]])");
    EXPECT_EQ(Write(db.DatabaseTableGetKeys(odd)), R"([ "a\"b", "c'd" ])");
    EXPECT_EQ(Write(db.DatabaseDataGetInfos(odd, R"(["p","q"])")), R"([ {"p":"1", "q":"2"} ])");
    EXPECT_TRUE(db.DatabaseTableIsExists("victim"));

    // Well-formed literals delete exactly the named rows: numbers match numbers, texts texts.
    db.DatabaseDataDeleteInfo("kv", "key", " 2 ");
    db.DatabaseDataDeleteInfo("kv", "key", "'x'");
    EXPECT_EQ(Query("select * from kv"), R"([ {"key":"1", "value":"a"} ])");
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
    db.DatabaseBegin();

    db.DatabaseOpen("URI = file:" + (dir / "first.db").string());
    db.DatabaseOpen((dir / "second.db").string());  // ignored while open
    db.DatabaseTableCreateKeyValues("kv");
    db.DatabaseBegin();
    db.DatabaseDataInsertInfo("kv", "", R"([["a","1"]])");
    db.DatabaseRollback();
    db.DatabaseBegin();
    db.DatabaseDataInsertInfo("kv", "", R"([["b","2"]])");
    db.DatabaseCommit();
    EXPECT_THROW(db.DatabaseCommit(), storage::SqlError);  // no transaction
    db.DatabaseClose();
    db.DatabaseClose();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "second.db"));

    db.DatabaseOpen((dir / "first.db").string());
    EXPECT_EQ(Write(db.DatabaseDataGetKeyValues("kv")), R"([ {"b":"2"} ])");
    db.DatabaseClose();
    EXPECT_THROW(db.DatabaseOpen((dir / "no" / "such" / "x.db").string()), storage::SqlError);
    EXPECT_FALSE(db.IsOpen());
}

}  // namespace
