/*
 * Drives the native command channel with JSON messages and compares its reply texts character by
 * character, including spacing and field order. The fixture joins a channel to a database object
 * and collects replies through the registered callback, so a test can check both the answer and
 * the database state. Further tests cover incoming messages, outgoing calls through the Android
 * bridge, the time format and the saved device identifier. Device model, tick source, bridge and
 * preferences are process-wide, so tests that replace them put them back.
 */
#include <gtest/gtest.h>

#include <regex>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "platform/sdk/android_bridge.h"
#include "storage/native/system_and_vimbra.h"
#include "util/text/number.h"
#include "storage/sqlcipher/database_manger.h"
#include "temp_dir.h"

namespace {

// Declaration order matters: channel holds a pointer to db, so db is built before it and destroyed
// after it. dir comes first and therefore outlives the database file opened inside it.
class SystemAndVimbraTest : public ::testing::Test {
protected:
    SystemAndVimbraTest() : channel(&db) {
        channel.RegCallBackFunc([this](const std::string& m) { replies.push_back(m); });
        engine::SystemInfo::SetDeviceModel("Pixel 7");
        // A fixed tick count makes the purchase time in the PayRequest reply predictable.
        SystemAndVimbra::localTicksSource = [] { return 638400000000000000LL; };
    }
    ~SystemAndVimbraTest() override {
        engine::SystemInfo::Reset();
        // The source is static and would otherwise leak into later tests, such as the one that
        // reads LocalTicksNow without this fixture.
        SystemAndVimbra::localTicksSource = nullptr;
    }
    // Sends one command; returns the replies it produced.
    std::vector<std::string> Send(const nlohmann::ordered_json& msg) {
        // Clearing first keeps replies of earlier commands out of the result. The callback has
        // already run when HandleCmdProcess returns, so no waiting is needed.
        replies.clear();
        channel.HandleCmdProcess(msg.dump());
        return replies;
    }
    // For commands that must answer exactly once. EXPECT_EQ does not stop the test, hence the ""
    // when there is no reply to index.
    std::string One(const nlohmann::ordered_json& msg) {
        auto r = Send(msg);
        EXPECT_EQ(r.size(), 1u) << msg.dump();
        return r.empty() ? "" : r[0];
    }
    // The inner pair makes this a JSON object with the single field cmd; tests then add the
    // arguments as further fields.
    static nlohmann::ordered_json Cmd(const std::string& name) { return {{"cmd", "NativeCommand." + name}}; }

    testing_support::TempDir dir;
    DatabaseManger db;
    SystemAndVimbra channel;
    std::vector<std::string> replies;
};

TEST_F(SystemAndVimbraTest, DeviceLoginAndPurchaseReplies) {
    EXPECT_EQ(One(Cmd("DeviceInfo")), R"({"cmd":"NativeCommand.DeviceInfo", "status":"1", "deviceModel":"Pixel 7"})");
    EXPECT_EQ(One(Cmd("GetIsiPhoneX")), R"({"cmd":"NativeCommand.GetIsiPhoneX", "status":"1", "iPhoneX":"0"})");
    EXPECT_EQ(One(Cmd("GoogleLogin")), R"({"cmd":"NativeCommand.GoogleLogin", "status":"1", "userId":"123456"})");
    auto pay = Cmd("PayRequest");
    pay["order_id"] = "A-1";
    pay["IAPIdentifier"] = "gem_pack";
    // purchaseTime is the tick count turned into a float and printed in exponent form:
    // 638400000000000000 becomes 6.384E+17.
    EXPECT_EQ(One(pay), R"({"cmd":"NativeCommand.PayRequest", "status":"1", "bills":[ {"order_id":"A-1", "code":"0", )"
                        R"("productId":"gem_pack", "token":"token", "nativeOrderId":"nativeOrderId", )"
                        R"("purchaseTime":"6.384E+17"} ]})");
    // Unknown commands and other texts: no reply, no error.
    EXPECT_TRUE(Send(Cmd("NoSuchCommand")).empty());
    EXPECT_TRUE(Send({{"cmd", "deviceinfo"}}).empty());
    EXPECT_TRUE(Send({{"other", 1}}).empty());
    // Text that does not parse is different from an unknown command: the parser's exception
    // reaches the caller.
    EXPECT_THROW(channel.HandleCmdProcess("{not json"), nlohmann::json::exception);
}

TEST_F(SystemAndVimbraTest, DatabaseCommands) {
    auto open = Cmd("DBOpen");
    open["dbPath"] = (dir / "n.db").string();
    // Opening sends no reply, so success is read from the db object that the channel shares with
    // the fixture.
    EXPECT_TRUE(Send(open).empty());
    EXPECT_TRUE(db.IsOpen());

    auto exists = Cmd("DBTableIsExists");
    exists["tableName"] = "bag";
    EXPECT_EQ(One(exists), R"({"cmd":"NativeCommand.DBTableIsExists", "status":"0", "tableName":"bag"})");

    auto create = Cmd("DBTableCreate");
    create["tableName"] = "bag";
    // strKeys and strValues are strings that contain JSON, not nested JSON arrays.
    create["strKeys"] = R"(["id","count"])";
    EXPECT_TRUE(Send(create).empty());
    // Starting from a fresh command drops strKeys, so kv gets the default columns key and value,
    // which DBTableGetKeys confirms below.
    create = Cmd("DBTableCreate");
    create["tableName"] = "kv";
    EXPECT_TRUE(Send(create).empty());
    EXPECT_EQ(One(exists), R"({"cmd":"NativeCommand.DBTableIsExists", "status":"1", "tableName":"bag"})");
    EXPECT_EQ(One(Cmd("DBGetAllTable")), R"({"cmd":"NativeCommand.DBGetAllTable", "status":"1", "result":[ "bag", "kv" ]})");

    auto keys = Cmd("DBTableGetKeys");
    keys["tableName"] = "kv";
    EXPECT_EQ(One(keys), R"({"cmd":"NativeCommand.DBTableGetKeys", "status":"1", "result":[ "key", "value" ]})");
    auto hasKey = Cmd("DBTableIsKeyExists");
    hasKey["tableName"] = "bag";
    hasKey["key"] = "level";
    EXPECT_EQ(One(hasKey), R"({"cmd":"NativeCommand.DBTableIsKeyExists", "status":"0"})");
    auto addKey = Cmd("DBTableAddKey");
    addKey["tableName"] = "bag";
    addKey["key"] = "level";
    EXPECT_TRUE(Send(addKey).empty());
    EXPECT_EQ(One(hasKey), R"({"cmd":"NativeCommand.DBTableIsKeyExists", "status":"1"})");

    auto insert = Cmd("DBDataInsert");
    insert["tableName"] = "kv";
    // One inner array per row. Without strKeys the values go in column order, so "gold" lands in
    // key and "10" in value.
    insert["strValues"] = R"([["gold","10"],["gem","2"],["name","hero"]])";
    EXPECT_TRUE(Send(insert).empty());
    insert["tableName"] = "bag";
    insert["strKeys"] = R"(["id","count","level"])";
    insert["strValues"] = R"([["1","5","1"],["2","6","1"]])";
    EXPECT_TRUE(Send(insert).empty());

    auto update = Cmd("DBDataUpdate");  // selKey "key", key "value" by default
    update["tableName"] = "kv";
    update["selValue"] = "gold";
    update["value"] = "11";
    EXPECT_TRUE(Send(update).empty());
    auto more = Cmd("DBDataMoreKeyValueUpdate");
    more["tableName"] = "kv";
    // Each pair is a key and its new value: gem goes from 2 to 3 and name from hero to sage, while
    // gold keeps the 11 set just before.
    more["strValues"] = R"([["gem","3"],["name","sage"]])";
    EXPECT_TRUE(Send(more).empty());
    // Changes several columns of the row picked by selKey and selValue: id 2 gets count 60 and
    // level 9, and id 1 stays as inserted.
    auto infos = Cmd("DBDataInfosUpdate");
    infos["tableName"] = "bag";
    infos["selKey"] = "id";
    infos["selValue"] = "2";
    infos["strKeys"] = R"(["count","level"])";
    infos["strValues"] = R"(["60","9"])";
    EXPECT_TRUE(Send(infos).empty());

    auto get = Cmd("DBDataGetInfos");
    get["tableName"] = "kv";
    // Without strKeys the key and value rows fold into one object. Its fields come sorted by name
    // (gem, gold, name), although gold was inserted first.
    EXPECT_EQ(One(get), R"({"cmd":"NativeCommand.DBDataGetInfos", "status":"1", "tableName":"kv", )"
                        R"("result":[ {"gem":"3", "gold":"11", "name":"sage"} ]})");
    get["tableName"] = "bag";
    // With strKeys each row becomes its own object, and the names label columns by position: n and
    // lv are not columns of bag, yet they carry count and level.
    get["strKeys"] = R"(["id","n","lv"])";
    EXPECT_EQ(One(get), R"({"cmd":"NativeCommand.DBDataGetInfos", "status":"1", "tableName":"bag", )"
                        R"("result":[ {"id":"1", "n":"5", "lv":"1"}, {"id":"2", "n":"60", "lv":"9"} ]})");

    auto del = Cmd("DBDataDelete");  // key "key" by default
    del["tableName"] = "kv";
    // This value brings its own SQL quotes, unlike the plain values of DBDataMoreDelete below.
    del["value"] = "'gold'";
    EXPECT_TRUE(Send(del).empty());
    auto delMore = Cmd("DBDataMoreDelete");
    delMore["tableName"] = "bag";
    delMore["key"] = "id";
    delMore["strValues"] = R"(["1", "2"])";
    EXPECT_TRUE(Send(delMore).empty());
    get["strKeys"] = R"(["id"])";
    EXPECT_EQ(One(get), R"({"cmd":"NativeCommand.DBDataGetInfos", "status":"1", "tableName":"bag", "result":[  ]})");

    // Transactions.
    EXPECT_TRUE(Send(Cmd("DBBegin")).empty());
    // Emptying kv is rolled back, while dropping bag is committed. The read after both still finds
    // gem and name in kv; gold is missing because it was deleted before the first DBBegin.
    auto removeAll = Cmd("DBTableRemoveAll");
    removeAll["tableName"] = "kv";
    EXPECT_TRUE(Send(removeAll).empty());
    EXPECT_TRUE(Send(Cmd("DBRollback")).empty());
    EXPECT_TRUE(Send(Cmd("DBBegin")).empty());
    auto drop = Cmd("DBTableDrop");
    drop["tableName"] = "bag";
    EXPECT_TRUE(Send(drop).empty());
    EXPECT_TRUE(Send(Cmd("DBCommit")).empty());
    // Removing strKeys returns the read of kv to the folded single-object form.
    get.erase("strKeys");
    get["tableName"] = "kv";
    EXPECT_EQ(One(get), R"({"cmd":"NativeCommand.DBDataGetInfos", "status":"1", "tableName":"kv", )"
                        R"("result":[ {"gem":"3", "name":"sage"} ]})");

    // A hostile delete value raises and deletes nothing.
    del["value"] = "1 or 1=1";
    EXPECT_THROW(channel.HandleCmdProcess(del.dump()), storage::SqlError);
    EXPECT_EQ(One(get), R"({"cmd":"NativeCommand.DBDataGetInfos", "status":"1", "tableName":"kv", )"
                        R"("result":[ {"gem":"3", "name":"sage"} ]})");

    // A command without its table name is an error, not a table named "".
    for (const char* name : {"DBTableCreate", "DBDataInsert", "DBDataGetInfos", "DBTableIsExists"}) {
        auto c = Cmd(name);
        // Gives the insert its rows, so that the table name is what it lacks.
        c["strValues"] = R"([["a","1"]])";
        EXPECT_THROW(channel.HandleCmdProcess(c.dump()), storage::SqlError) << name;
    }

    EXPECT_TRUE(Send(Cmd("DBDropAllTable")).empty());
    EXPECT_EQ(One(Cmd("DBGetAllTable")), R"({"cmd":"NativeCommand.DBGetAllTable", "status":"1", "result":[  ]})");
    EXPECT_TRUE(Send(Cmd("DBClose")).empty());
    EXPECT_FALSE(db.IsOpen());
    // With the database closed, the existence query still answers, with status 0, instead of
    // throwing.
    EXPECT_TRUE(Send(exists).size() == 1 && replies[0].find(R"("status":"0")") != std::string::npos);
}

TEST_F(SystemAndVimbraTest, IncomingMessagesReachLuaThenListener) {
    std::vector<std::string> order;
    // Replaces the fixture's callback, so both receivers write to one list and their order can be
    // compared.
    channel.RegCallBackFunc([&](const std::string& m) { order.push_back("lua:" + m); });
    channel.RegVimbraCallBackFunc([&](const std::string& m) { order.push_back("shell:" + m); });
    channel.SystemCallVimbra(R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    // Unregistering the Lua side must not stop delivery to the other listener. "second" is not
    // JSON, which shows that the text is passed on unparsed.
    channel.RegCallBackFunc(nullptr);
    channel.SystemCallVimbra("second");
    EXPECT_EQ(order, (std::vector<std::string>{"lua:{\"cmd\":\"NativeCommand.OnAndroidKeyBack\"}",
                                               "shell:{\"cmd\":\"NativeCommand.OnAndroidKeyBack\"}", "shell:second"}));
}

TEST_F(SystemAndVimbraTest, OutgoingCallsGoToTheBridgeAndFailuresAreLogged) {
    engine::Log::SetMainThread();
    std::vector<std::string> errors;
    const int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
        if (m.type == engine::LogType::Error) errors.push_back(m.text);
    });
    // The desktop has no Java: logged, no reply, no throw.
    channel.VimbraCallSystem(R"({"cmd":"NativeCommand.DeviceInfo"})");
    // ASSERT rather than EXPECT, because the next line indexes the vector.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("VimbraCallSystem"), std::string::npos);
    EXPECT_TRUE(replies.empty());

    auto fake = std::make_shared<platform_sdk::FakeAndroidBridge>();
    platform_sdk::SetAndroidBridge(fake);
    channel.VimbraCallSystem("hello");
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0].method, "VimbraCallSystem");
    EXPECT_EQ(fake->calls[0].argument, "hello");
    // A failing bridge call must end as a log entry holding exactly this text, without an
    // exception reaching the caller.
    fake->failWith = "java.lang.NoSuchMethodError: VimbraCallSystem";
    channel.VimbraCallSystem("again");
    // Bridge and listener are removed before the ASSERT below, which would leave the function
    // early on failure.
    platform_sdk::SetAndroidBridge(nullptr);
    engine::Log::RemoveListener(id);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "java.lang.NoSuchMethodError: VimbraCallSystem");
}

// Runs without the fixture's fixed ticks, so the value varies and its shape alone is checked: in
// 6.384E+17 the second character is the point and the last four are E+17.
TEST(SystemAndVimbra, PurchaseTimeOfTheCurrentTimeTakesTheExponentForm) {
    const std::string t = util::text::FormatFloat(static_cast<float>(SystemAndVimbra::LocalTicksNow()));
    EXPECT_EQ(t.substr(1, 1), ".");
    EXPECT_EQ(t.substr(t.size() - 4), "E+17");
}

}  // namespace

TEST(SystemAndVimbra, DeviceIdentifierIsCreatedOnceAndSaved) {
    testing_support::TempDir dir;
    const auto file = (dir / "prefs.json").string();
    engine::PlayerPrefs::Load(file);
    engine::PlayerPrefs::DeleteAll();
    const std::string id = SystemAndVimbra::GetDeviceUniqueIdentifier();
    // The pattern is a version 4 UUID in lower case: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
    EXPECT_EQ(SystemAndVimbra::GetDeviceUniqueIdentifier(), id);
    // Loading the file again shows that the identifier reached the disk and was not merely held in
    // memory.
    engine::PlayerPrefs::Load(file);
    EXPECT_EQ(engine::PlayerPrefs::GetString("Device_Unique_Identifier"), id);
    engine::PlayerPrefs::DeleteAll();
}
