// DatabaseManger from Lua: tables, key-value rows, transactions and hostile arguments.
#include <gtest/gtest.h>

#include "storage_lua_fixture.h"

namespace {

using storagelua::StorageLuaTest;

// Gives each test an open database with a key-value table, prefs, and a row table, heroes, plus
// the Lua globals db and kv. A fatal failure in SetUp makes gtest skip the test body, so the tests
// can rely on these rows being there.
class DatabaseMangerLua : public StorageLuaTest {
protected:
    void SetUp() override {
        StorageLuaTest::SetUp();
        SetString("dbPath", (dir / "game.db").string());
        // The raw C++ literal hands the backslash in O\'Brien on to Lua, which turns it into a
        // bare quote, so the stored text tests quoting in the SQL layer. kv() queries the table
        // again on each call and so shows the current state, not a snapshot.
        ASSERT_EQ(Run(R"LUA(
            db = DatabaseManger.GetInstance()
            db:Init()
            db:DatabaseOpen(dbPath)
            db:DatabaseTableCreateKeyValues("prefs")
            db:DatabaseDataInsertInfo("prefs", "", '[["gold","100"],["name","O\'Brien"],["gold","100"]]')
            db:DatabaseTableCreateInfos("heroes", '["id","name"]')
            db:DatabaseDataInsertInfo("heroes", '["id","name"]', '[["1","a"],["2","b"]]')
            function kv() return db:DatabaseDataGetKeyValues("prefs")[1] end
        )LUA"), "");
    }
};

TEST_F(DatabaseMangerLua, TablesAndKeyValuesAsLuaTables) {
    EXPECT_EQ(Eval("db.gameObject.name"), "DatabaseManger");
    EXPECT_EQ(Eval("kv().gold .. ' ' .. kv().name"), "100 O'Brien");
    ASSERT_EQ(Run("db:DatabaseDataUpdateKeyValue('prefs', 'gold', '250')"), "");
    EXPECT_EQ(Eval("kv().gold"), "250");
    EXPECT_EQ(Eval("db:DatabaseTableIsExists('prefs')"), "true");
    EXPECT_EQ(Eval("db:DatabaseTableIsExists('nope')"), "false");
    // The expected text fixes the order too: prefs was created before heroes.
    EXPECT_EQ(Eval("table.concat(db:DatabaseGetAllTable(), ',')"), "prefs,heroes");
    EXPECT_EQ(Eval("table.concat(db:DatabaseTableGetKeys('heroes'), ',')"), "id,name");
    ASSERT_EQ(Run("infos = db:DatabaseDataGetInfos('heroes', '[\"id\",\"name\"]')"), "");
    // Three pieces joined: row count 2, id "1" of the first row and name "b" of the second, giving
    // "21b".
    EXPECT_EQ(Eval("#infos .. infos[1].id .. infos[2].name"), "21b");
    EXPECT_EQ(Eval("#db:DatabaseDataGetKeyValues('nope')"), "0");

    // A rolled-back change is gone, a committed one stays.
    ASSERT_EQ(Run(R"LUA(
        db:DatabaseBegin()
        db:DatabaseDataUpdateKeyValue("prefs", "gold", "0")
        db:DatabaseRollback()
        db:DatabaseBegin()
        db:DatabaseDataDeleteKeyValue("prefs", "'name'")
        db:DatabaseCommit()
    )LUA"), "");
    // gold is still 250 because the update to 0 was rolled back, while the committed delete took
    // name away. A missing key reads as nil, which Lua cannot concatenate, hence the tostring.
    EXPECT_EQ(Eval("kv().gold .. ' ' .. tostring(kv().name)"), "250 nil");

    // Closed: every operation does nothing.
    ASSERT_EQ(Run("db:DatabaseClose()"), "");
    EXPECT_EQ(Eval("db:DatabaseTableIsExists('prefs')"), "false");
    EXPECT_EQ(Eval("#db:DatabaseGetAllTable()"), "0");
}

// Runs each refused call against the same database and compares the rows with those from SetUp
// only at the end, so a change made by any one case would show.
TEST_F(DatabaseMangerLua, InjectionAttemptsAreLuaErrorsAndChangeNothing) {
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        // a delete value must be one literal
        {"db:DatabaseDataDeleteInfo('prefs', 'key', \"'gold' or 1=1\")",
         "DatabaseDataDeleteInfo: the value must be a number or a text in single quotes"},
        {"db:DatabaseDataDeleteMoreInfo('prefs', 'key', '[\"1); drop table heroes; --\"]')",
         "DatabaseDataDeleteMoreInfo: the value must be a number or a text in single quotes"},
        // identifiers stay identifiers
        {"db:DatabaseTableRemoveAll('prefs; drop table heroes')", "no such table: prefs; drop table heroes"},
        {"db:DatabaseDataUpdateInfo('heroes', 'id = id or 1', '1', 'name', 'z')", "no such column"},
        // malformed argument lists
        {"db:DatabaseDataInsertInfo('prefs', '', '[[')", ""},
        {"db:DatabaseDataInsertInfo('prefs', '', '[\"gold\"]')", "every row must be a JSON array"},
    };
    for (const auto& c : cases) {
        // pcall turns the expected error into the globals ok and err, so Run itself succeeds and
        // the next Eval calls can read both.
        ASSERT_EQ(Run(std::string("ok, err = pcall(function() ") + c.call + " end)"), "");
        EXPECT_EQ(Eval("ok"), "false") << c.call;
        const std::string err = Eval("err");
        EXPECT_NE(err.find(c.message), std::string::npos) << c.call << "\n" << err;
        // The message is searched for as a part of err because the traceback is in the same text.
        EXPECT_NE(err.find("stack traceback"), std::string::npos) << c.call << "\n" << err;
    }
    // Same values as SetUp stored, read through both access paths: key-value rows here, then the
    // heroes table with its row count and first name.
    EXPECT_EQ(Eval("kv().gold .. ' ' .. kv().name"), "100 O'Brien");
    EXPECT_EQ(Eval("#db:DatabaseDataGetInfos('heroes', '[\"id\",\"name\"]')"), "2");
    EXPECT_EQ(Eval("db:DatabaseDataGetInfos('heroes', '[\"id\",\"name\"]')[1].name"), "a");
}

}  // namespace
