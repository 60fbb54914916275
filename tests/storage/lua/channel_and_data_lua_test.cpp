// SystemAndVimbra, DataConfig, ByteArray and CommonUserData as the scripts see them.
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "storage/config/data_config.h"
#include "engine/module/module.h"
#include "lua/gameutil/game_lua_interface.h"
#include "storage/io/common_user_data.h"
#include "storage/io/ec_thread_manager.h"
#include "storage_lua_fixture.h"

namespace {

using storagelua::StorageLuaTest;

// Adds two receivers to the Lua fixture: heard collects what the C++ listener gets, and the Lua
// table got collects what the registered callback gets. Comparing their lengths shows which side a
// message reached.
class SystemAndVimbraLua : public StorageLuaTest {
protected:
    void SetUp() override {
        StorageLuaTest::SetUp();
        // A fixed model makes the device reply predictable down to the last character; TearDown
        // resets it so that other tests do not see it.
        engine::SystemInfo::SetDeviceModel("Pixel 7");
        SystemAndVimbra::GetInstance()->RegVimbraCallBackFunc([this](const std::string& m) { heard.push_back(m); });
        // GetInstance is read as a property, without a call. The names are globals on purpose, as
        // each later Run or Eval is a separate chunk and could not see locals.
        ASSERT_EQ(Run(R"LUA(
            got = {}
            sv = SystemAndVimbra.GetInstance
            sv:RegCallBackFunc(function(msg) got[#got + 1] = msg end)
            function last() return got[#got] end
        )LUA"), "");
    }
    void TearDown() override {
        engine::SystemInfo::Reset();
        StorageLuaTest::TearDown();
    }
    std::vector<std::string> heard;  // the shell-side listener
};

TEST_F(SystemAndVimbraLua, RepliesAndNativeMessagesReachTheLuaCallback) {
    EXPECT_EQ(Eval("sv.gameObject.name"), "SystemAndVimbra");
    ASSERT_EQ(Run("sv:HandleCmdProcess('{\"cmd\":\"NativeCommand.DeviceInfo\"}')"), "");
    EXPECT_EQ(Eval("#got .. ' ' .. last()"),
              R"(1 {"cmd":"NativeCommand.DeviceInfo", "status":"1", "deviceModel":"Pixel 7"})");
    // What the platform code delivers, after the Lua callback also the shell-side listener.
    SystemAndVimbra::DeliverNativeMessage(R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    EXPECT_EQ(Eval("last()"), R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    // The reply to the DeviceInfo command was the first message the listener heard, so it receives
    // command replies as well as native messages.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");

    // Database commands through the channel.
    SetString("dbPath", (dir / "channel.db").string());
    // strValues is JSON text inside a JSON string, so its quotes need a backslash, and Lua's own
    // quoted string needs that backslash doubled.
    ASSERT_EQ(Run(R"LUA(
        local function cmd(t) sv:HandleCmdProcess(t) end
        cmd('{"cmd":"NativeCommand.DBOpen", "dbPath":"' .. dbPath .. '"}')
        cmd('{"cmd":"NativeCommand.DBTableCreate", "tableName":"prefs"}')
        cmd('{"cmd":"NativeCommand.DBDataInsert", "tableName":"prefs", "strValues":"[[\\"gold\\",\\"7\\"]]"}')
        cmd('{"cmd":"NativeCommand.DBDataGetInfos", "tableName":"prefs"}')
    )LUA"), "");
    // The count rises from two to three over four commands: opening, creating and inserting send
    // no reply on success, and the query answers with its rows.
    EXPECT_EQ(Eval("#got .. ' ' .. last()"),
              R"(3 {"cmd":"NativeCommand.DBDataGetInfos", "status":"1", "tableName":"prefs", "result":[ {"gold":"7"} ]})");

    // Malformed JSON is a Lua error; an unknown command answers nothing; the desktop has no Java.
    EXPECT_NE(Run("sv:HandleCmdProcess('{oops')").find("stack traceback"), std::string::npos);
    ASSERT_EQ(Run("sv:HandleCmdProcess('{\"cmd\":\"NativeCommand.Nothing\"}')  sv:VimbraCallSystem('{}')"), "");
    EXPECT_EQ(Eval("#got"), "3");
}

TEST_F(SystemAndVimbraLua, FailingClearedOrOrphanedCallbacksLeaveTheListener) {
    // A failing callback is logged by LuaState.Call; the command and the listener go on.
    ASSERT_EQ(Run("sv:RegCallBackFunc(function(msg) error('callback boom') end)"), "");
    // The assignment after the command runs only if the callback's error did not end the calling
    // script.
    ASSERT_EQ(Run("sv:HandleCmdProcess('{\"cmd\":\"NativeCommand.GoogleLogin\"}')  after = true"), "");
    EXPECT_EQ(Eval("after"), "true");
    EXPECT_TRUE(LoggedError("callback boom"));
    EXPECT_EQ(heard.size(), 1u);

    // Anything but a function clears the callback.
    ASSERT_EQ(Run("sv:RegCallBackFunc(function(msg) got[#got + 1] = msg end)  sv:RegCallBackFunc(42)"), "");
    SystemAndVimbra::DeliverNativeMessage("{\"cmd\":\"NativeCommand.X\"}");
    EXPECT_EQ(Eval("#got"), "0");
    EXPECT_EQ(heard.size(), 2u);

    // A callback registered in the closed state is never called again.
    ASSERT_EQ(Run("sv:RegCallBackFunc(function(msg) got[#got + 1] = msg end)"), "");
    // Closing the state leaves the registered callback without its Lua side. Delivery must notice
    // this and still go on to the C++ listener.
    bindtest::CloseLua();
    SystemAndVimbra::DeliverNativeMessage("{\"cmd\":\"NativeCommand.Y\"}");
    EXPECT_EQ(heard.size(), 3u);
    // Nor in a later state, wherever it lives.
    wLua::L = std::make_unique<LuaState>();
    SystemAndVimbra::DeliverNativeMessage("{\"cmd\":\"NativeCommand.Z\"}");
    EXPECT_EQ(heard.size(), 4u);
    EXPECT_FALSE(LoggedError("NativeCommand.Z"));
}

class DataConfigLua : public StorageLuaTest {
protected:
    void SetUp() override {
        StorageLuaTest::SetUp();
        // Source returns a reference to settings shared by the whole process, so the old value is
        // kept here and put back in TearDown.
        saved = DataConfig::Source();
        DataConfig::Source() = DataConfigSource{};
        DataConfig::Source().resourceMode = 0;  // Local: loose files
        DataConfig::Source().dataConfigPath = (dir / "csv").string() + "/";
        // The layout is a byte order mark, a comment line, a line of types, a line of column names
        // and then the rows. The final line break does not start another row.
        dir.Write("csv/items.csv", "\xEF\xBB\xBF# items\nint,string,int\nid,name,price\n7,sword,100\n8,shield,\n9,bow,100\n");
    }
    void TearDown() override {
        DataConfig::Source() = saved;
        StorageLuaTest::TearDown();
    }
    DataConfigSource saved;
};

TEST_F(DataConfigLua, LookupsReturnLuaArraysOfTexts) {
    ASSERT_EQ(Run("t = DataConfig.CreateDataConfig('items.csv')"), "");
    EXPECT_EQ(Eval("getmetatable(t) == DataConfig"), "true");
    EXPECT_EQ(Eval("t:GetCount()"), "3");
    // A row comes back as one flat array that alternates column name and value, and the C++ side
    // counts rows from zero.
    EXPECT_EQ(Eval("table.concat(t:GetFullDataByIndex(0), ',')"), "id,7,name,sword,price,100");
    // The empty price is kept as an empty text, so the names and values stay paired.
    EXPECT_EQ(Eval("table.concat(t:GetFullDataByIndex(1), ',')"), "id,8,name,shield,price,");
    // Rows 7 and 9 both have the price 100; the first one in file order is returned.
    EXPECT_EQ(Eval("table.concat(t:GetFullDataByColumnName('price', '100'), ',')"), "id,7,name,sword,price,100");
    // Failures: two empty texts and a message.
    EXPECT_EQ(Eval("table.concat(t:GetFullDataByIndex(3), '|')"), "||索引超出数组范围 items.csv, 3");
    EXPECT_EQ(Eval("table.concat(t:GetFullDataByIndex(-1), '|')"), "||索引超出数组范围 items.csv, -1");
    EXPECT_EQ(Eval("table.concat(t:GetFullDataByColumnName('name', 'axe'), '|')"), "||未找到数据 items.csv, name, axe");
    EXPECT_EQ(Eval("DataConfig.CreateDataConfig('missing.csv')"), "nil");
    // The eight bytes are "# items" and the line break, so the byte order mark was removed while
    // the comment line was kept.
    EXPECT_EQ(Eval("DataConfig.LoadDataTxt('items.csv'):sub(1, 8)"), "# items\n");
    EXPECT_EQ(Eval("DataConfig.LoadDataTxt('missing.csv')"), "");
}

TEST_F(StorageLuaTest, ByteArrayRoundTrips) {
    // The second array is built from a Lua string with a zero byte at the front, which would come
    // out empty if it were handled as a C string.
    ASSERT_EQ(Run(R"LUA(
        a = ByteArray.ByteArray({0, 1, 127, 128, 255})
        s = ByteArray.ByteArray("\0ab\255")
        e = ByteArray.ByteArray()
    )LUA"), "");
    EXPECT_EQ(Eval("table.concat(a.bytes, ',') .. ' ' .. a.Length"), "0,1,127,128,255 5");
    // Turning the bytes into a Lua string and back keeps 255, so values above 127 are not changed
    // by sign or text encoding.
    EXPECT_EQ(Eval("ByteArray.ByteArray(a:ToLuaString()).bytes[5]"), "255");
    EXPECT_EQ(Eval("table.concat(s.bytes, ',') .. ' ' .. (s:ToLuaString() == '\\0ab\\255' and 'same' or 'differs')"),
              "0,97,98,255 same");
    EXPECT_EQ(Eval("#e.bytes .. tostring(a.isnil)"), "0false");
    // The four inputs are a value above 255, a fraction, a text that looks like a number, and a
    // wrong argument type. None is rounded, wrapped or converted.
    for (const char* bad : {"ByteArray.ByteArray({1, 256})", "ByteArray.ByteArray({1, 2.5})",
                            "ByteArray.ByteArray({'1'})", "ByteArray.ByteArray(true)"}) {
        const std::string err = Run(bad);
        EXPECT_NE(err.find("ByteArray: "), std::string::npos) << bad << ": " << err;
    }
    // The position in the message counts from 1 as Lua does: -1 is the second element.
    EXPECT_NE(Run("ByteArray.ByteArray({1, -1})").find("element 2 is not a byte value"), std::string::npos);
}

TEST_F(StorageLuaTest, CommonUserDataValuesBothWays) {
    // Values as the scene data sets them.
    auto go = engine::GameObject::Create("cell");
    // The pointer belongs to the game object and is valid until the object is destroyed below; the
    // checks in between use it to see what Lua wrote.
    auto* data = go->AddComponent<CommonUserData>();
    data->strValue = "草地";
    data->intValue = 3;
    data->xIndex = 4;
    data->yIndex = -5;
    ASSERT_EQ(Run("d = GameObject.Find('cell'):GetComponent('CommonUserData')"), "");
    EXPECT_EQ(Eval("getmetatable(d) == CommonUserData"), "true");
    EXPECT_EQ(Eval("d.strValue .. d.intValue .. d.xIndex .. d.yIndex"), "草地34-5");
    // 2147483647 is the largest 32-bit signed integer and has to pass through Lua's number type
    // without loss.
    ASSERT_EQ(Run("d.strValue = 'sea' d.intValue = 2147483647 d.xIndex = -1 d.yIndex = 9"), "");
    EXPECT_EQ(data->strValue, "sea");
    EXPECT_EQ(data->intValue, 2147483647);
    EXPECT_EQ(data->xIndex, -1);
    EXPECT_EQ(data->yIndex, 9);
    // Added from Lua: the defaults.
    EXPECT_EQ(Eval("GameObject.GameObject('x'):AddComponent('CommonUserData').strValue == ''"), "true");
    // Destroyed with its object.
    ASSERT_EQ(Run("Object.DestroyImmediate(GameObject.Find('cell'))"), "");
    // The Lua variable outlives the component. It reports isnil, and reading a field raises an
    // error that begins with "nullobj call" instead of touching freed memory.
    EXPECT_EQ(Eval("d.isnil"), "true");
    EXPECT_EQ(Run("return d.intValue").rfind("nullobj call", 0), 0u);
}

TEST_F(StorageLuaTest, WriteStringAsyncWritesInTheBackground) {
    engine::ModuleList modules;
    modules.Add<StorageModule>();
    // The background writer comes with the storage module, so the module is made active before the
    // script functions are provided and registered.
    engine::ActiveModules active(modules);
    std::string error;
    ASSERT_TRUE(GameLuaInterface::UseProvided(&error)) << error;
    GameLuaInterface::Register(L);
    SetString("first", (dir / "save.json").string());
    SetString("second", (dir / "other.txt").string());
    // The second write to the same path is dropped while the first is still queued, and the empty
    // text creates no file. None of these calls raises an error, so a script does not learn that
    // its write was skipped.
    ASSERT_EQ(Run(R"LUA(
        GameUtil.WriteStringAsync(first, '{"中文":1}')
        GameUtil.WriteStringAsync(first, 'dropped: the path is queued')
        GameUtil.WriteStringAsync(second, 'two')
        GameUtil.WriteStringAsync(second .. '.empty', '')
    )LUA"), "");
    auto* writer = ECThreadManager::GetInstance();
    ASSERT_NE(writer, nullptr);
    // The writes finish in the background, so the files may be read only after this has waited for
    // them.
    writer->Flush();
    EXPECT_EQ(testing_support::TempDir::Read(dir / "save.json"), R"({"中文":1})");
    EXPECT_EQ(testing_support::TempDir::Read(dir / "other.txt"), "two");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt.empty"));
    // Both arguments are checked for type, and the two checks share one message: a table as
    // content and nil as path fail alike.
    EXPECT_NE(Run("GameUtil.WriteStringAsync(first, {})").find("WriteStringAsync: param 1 or 2 must be string"),
              std::string::npos);
    EXPECT_NE(Run("GameUtil.WriteStringAsync(nil, 'x')").find("WriteStringAsync: param 1 or 2 must be string"),
              std::string::npos);
}

}  // namespace
