// SqlCipherConnection as the scripts see it: a keyed database file in a temporary folder.
#include <gtest/gtest.h>

#include <fstream>

#include "storage_lua_fixture.h"

namespace {

using storagelua::StorageLuaTest;

// Leaves the Lua globals S (the class) and h (an open keyed handle) for the tests, with two rows
// in items whose data column is still NULL.
class SqlCipherConnectionLua : public StorageLuaTest {
protected:
    void SetUp() override {
        StorageLuaTest::SetUp();
        SetString("dbPath", (dir / "save.db").string());
        // The key contains a single quote, so opening works only if the key is quoted properly on
        // its way into SQL. The 101 compared against is SQLITE_DONE.
        ASSERT_EQ(Run(R"LUA(
            S = SqlCipherConnection
            S.GetInstance():Init()
            h = S.Open(dbPath, "k3y'with quote")
            assert(h ~= nil, "no handle")
            assert(S.ExecuteNonQuery(h, "create table items(id integer, name text, data blob)") == 101)
            assert(S.ExecuteNonQuery(h, "insert into items(id, name) values(1, 'x')") == 101)
            assert(S.ExecuteNonQuery(h, "insert into items(id, name) values(2, '剑 \"q\"')") == 101)
        )LUA"), "");
    }
};

TEST_F(SqlCipherConnectionLua, QueriesReachLuaAsJsonTextAndTables) {
    // Values arrive as JSON strings whatever the column type, so the integer id is "1", and the
    // quotes inside a name are escaped.
    EXPECT_EQ(Eval("S.ExecuteQuery(h, 'select id, name from items order by id')"),
              R"([ {"id":"1", "name":"x"}, {"id":"2", "name":"剑 \"q\""} ])");
    EXPECT_EQ(Eval("S.ExecuteQuery(h, 'select * from items where id = 99')"), "[  ]");
    ASSERT_EQ(Run("rows = S.__ExecuteQuery(h, 'select id, name from items order by id')"), "");
    // The table form keeps the same rule: id is a Lua string, not a number.
    EXPECT_EQ(Eval("#rows .. ' ' .. type(rows[1].id) .. ' ' .. rows[1].id .. ' ' .. rows[2].name"), "2 string 1 剑 \"q\"");
    // The answer tells whether the query yields a row: id 2 exists, id 3 does not.
    EXPECT_EQ(Eval("S.ExecuteBoolQuery(h, 'select 1 from items where id = 2')"), "true");
    EXPECT_EQ(Eval("S.ExecuteBoolQuery(h, 'select 1 from items where id = 3')"), "false");
    EXPECT_EQ(Eval("S.GetInstance().gameObject.name"), "SqlCipherConnection");

    // A statement that does not prepare is a Lua error with the library's message and a traceback.
    ASSERT_EQ(Run("ok, err = pcall(S.ExecuteNonQuery, h, 'select * from nosuch')"), "");
    EXPECT_EQ(Eval("ok"), "false");
    const std::string err = Eval("err");
    EXPECT_NE(err.find("no such table: nosuch"), std::string::npos) << err;
    EXPECT_NE(err.find("stack traceback"), std::string::npos) << err;
    // Something that is not a handle.
    EXPECT_NE(Run("S.ExecuteQuery(ByteArray.ByteArray('x'), 'select 1')").find("Specified cast is not valid"),
              std::string::npos);
}

TEST_F(SqlCipherConnectionLua, FileIsEncryptedAndNeedsTheKey) {
    // Closing first releases the file, so the bytes read below are its finished content.
    ASSERT_EQ(Run("S.Close(h)"), "");
    std::ifstream in(dir / "save.db", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // rfind with position 0 matches only at the start, making this a prefix test for the header of
    // a plain SQLite file.
    EXPECT_NE(bytes.rfind("SQLite format 3", 0), 0u);
    EXPECT_EQ(bytes.find("剑"), std::string::npos);

    // Opening with a wrong key still gives a handle, because SQLCipher checks the key only when it
    // first reads a page. The error therefore comes from the query, which is the call wrapped in
    // pcall.
    ASSERT_EQ(Run(R"LUA(
        wrong = S.Open(dbPath, "other")
        okWrong, errWrong = pcall(S.ExecuteQuery, wrong, "select * from items")
        S.Close(wrong)
        again = S.Open(dbPath, "k3y'with quote")
    )LUA"), "");
    EXPECT_EQ(Eval("okWrong"), "false");
    EXPECT_NE(Eval("errWrong").find("not a database"), std::string::npos) << Eval("errWrong");
    // Both rows are still there, so the attempt with the other key did not alter the file.
    EXPECT_EQ(Eval("#S.__ExecuteQuery(again, 'select * from items')"), "2");
    // The key never reaches the log.
    for (const auto& line : infos) EXPECT_EQ(line.find("k3y"), std::string::npos) << line;
    for (const auto& line : errors) EXPECT_EQ(line.find("k3y"), std::string::npos) << line;
}

TEST_F(SqlCipherConnectionLua, ClosedHandleBehavesAsNoHandle) {
    // h2 is a second reference to the same handle, so closing h closes it too. Closing again, or
    // closing nil, must pass without an error.
    ASSERT_EQ(Run("h2 = h  S.Close(h)  S.Close(h2)  S.Close(nil)"), "");
    EXPECT_EQ(Eval("S.ExecuteQuery(h2, 'select 1')"), "[  ]");
    EXPECT_EQ(Eval("#S.__ExecuteQuery(h, 'select 1')"), "0");
    EXPECT_EQ(Eval("S.ExecuteBoolQuery(h, 'select 1')"), "false");
    // Here a closed handle gives a result code, where the query functions give empty results.
    EXPECT_EQ(Eval("S.ExecuteNonQuery(h, 'select 1')"), "21");  // SQLITE_MISUSE
    EXPECT_EQ(Eval("S.ExecuteBlobQuery_2(h, 'select 1')"), "nil");
    EXPECT_EQ(Run("S.CopyFrom(h, '')"), "");
    // A failed open is logged; the handle the library produced fails every later call.
    ASSERT_EQ(Run("bad = S.Open(dbPath .. '/no/such/dir/x.db', '')"), "");
    EXPECT_TRUE(LoggedError("数据库打开失败="));
    EXPECT_NE(Run("S.ExecuteQuery(bad, 'select * from sqlite_master')"), "");
    EXPECT_EQ(Run("S.Close(bad)"), "");
}

TEST_F(SqlCipherConnectionLua, BlobsThroughFilesAndByteArrays) {
    // The literal is split because a, b and c are hex digits and would be read as part of \xff.
    // The length is given because the first byte is NUL.
    const std::string blob("\x00\x01\xff" "abc", 6);
    {
        // The enclosing block closes the stream, which flushes the bytes to disk before Lua reads
        // the file.
        std::ofstream out(dir / "in.bin", std::ios::binary);
        out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    }
    SetString("inPath", (dir / "in.bin").string());
    SetString("outPath", (dir / "out.bin").string());
    // Inserts report 101 (SQLITE_DONE), the export to a file 0 (SQLITE_OK). The back query selects
    // id before data to show that a cell that is no blob is passed over; with only text cells, as
    // for noBlob, the result is nil.
    ASSERT_EQ(Run(R"LUA(
        assert(S.ExecuteInsertBlob(h, "update items set data = ? where id = 1", inPath) == 101)
        assert(S.ExecuteBlobQuery(h, "select data from items where id = 1", outPath) == 0)
        fromFile = S.ExecuteBlobQuery_2(h, "select data from items where id = 1")

        b = ByteArray.ByteArray("\0\1\2\255")
        assert(S.ExecuteInsertBlob_2(h, "update items set data = ? where id = 2", b) == 101)
        back = S.ExecuteBlobQuery_2(h, "select id, data from items where id = 2")
        noBlob = S.ExecuteBlobQuery_2(h, "select name from items")
        assert(S.ExecuteInsertBlob_2(h, "update items set data = ? where id = 2", ByteArray.ByteArray("")) == 101)
        empty = S.ExecuteBlobQuery_2(h, "select data from items where id = 2")
    )LUA"), "");
    EXPECT_EQ(testing_support::TempDir::Read(dir / "out.bin"), blob);
    EXPECT_EQ(Eval("fromFile:ToLuaString() == '\\0\\1\\255abc'"), "true");
    EXPECT_EQ(Eval("getmetatable(back) == ByteArray"), "true");
    EXPECT_EQ(Eval("back:ToLuaString() == '\\0\\1\\2\\255'"), "true");
    // bytes reaches Lua as a table of numbers from 0 to 255, so 255 must not turn into -1.
    EXPECT_EQ(Eval("table.concat(back.bytes, ',')"), "0,1,2,255");
    EXPECT_EQ(Eval("noBlob"), "nil");
    // A stored blob of length zero comes back as an object with Length 0, distinct from the nil
    // that means no blob was found.
    EXPECT_EQ(Eval("empty.Length"), "0");
    // A missing file is a Lua error; nil for the bytes is "userdata null call".
    EXPECT_NE(Run("S.ExecuteInsertBlob(h, 'update items set data = ?', outPath .. '.missing')"), "");
    // The message must start with this text, hence rfind at position 0. Passing nil is an error,
    // unlike the empty ByteArray accepted above.
    EXPECT_EQ(Run("S.ExecuteInsertBlob_2(h, 'update items set data = ?', nil)").rfind("userdata null call", 0), 0u);
}

}  // namespace
