/*
 * Carries messages between the native side, the scripts and the database. Native text enters at
 * DeliverNativeMessage, travels as an engine message to ReceiveMessage and ends in
 * SystemCallVimbra, which hands it to the registered callbacks. HandleCmdProcess answers JSON
 * commands itself, does their database work on Db() and sends replies through the same
 * SystemCallVimbra. A callback must therefore be registered before a message or reply is due, or
 * it is dropped with a warning.
 */
#include "storage/native/system_and_vimbra.h"

#include <random>
#include <string_view>

#include "engine/app/application.h"
#include "engine/core/messages.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "platform/sdk/android_bridge.h"
#include "storage/sqlcipher/database_manger.h"
#include "util/json/json_text.h"
#include "util/text/hex.h"
#include "util/text/number.h"
#include "util/text/ticks.h"

namespace {

using util::json::Value;

// An absent member and a JSON null both give the fallback. An empty string is a value of its own
// and comes back empty, even where a fallback is set; the number 5 comes back as the text "5".
std::string Member(const nlohmann::json& msg, const char* name, const char* fallback = "") {
    const auto it = msg.find(name);
    if (it == msg.end() || it->is_null()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();  // a number, flag or nested array sent without quotes: its JSON text
}

// Null counts as absent, in line with Member, while an empty string counts as present.
bool Has(const nlohmann::json& msg, const char* name) {
    const auto it = msg.find(name);
    return it != msg.end() && !it->is_null();
}

Value Reply(const std::string& cmd, bool status) {
    Value reply = Value::object();
    reply["cmd"] = cmd;
    // The status is text, not a flag. In Lua the string "0" is true in a condition, so a script
    // has to compare it with "1".
    reply["status"] = status ? "1" : "0";
    return reply;
}

}  // namespace

SystemAndVimbra* SystemAndVimbra::GetInstance() {
    return engine::FindOrCreateSingleton<SystemAndVimbra>(kObjectName);
}

void SystemAndVimbra::DeliverNativeMessage(const std::string& message) {
    // The method name sent here must match the one tested in ReceiveMessage, or the message is not
    // taken.
    if (auto* instance = GetInstance()) engine::Messages::Send(instance->gameObject(), "SystemCallVimbra", message);
}

bool SystemAndVimbra::ReceiveMessage(std::string_view method, const std::string& argument) {
    if (method != "SystemCallVimbra") return false;
    SystemCallVimbra(argument);
    return true;
}

// A database_ set on this object goes before the singleton. The choice is made at each call, so a
// change to the field takes effect with the next command.
DatabaseManger& SystemAndVimbra::Db() { return database_ ? *database_ : *DatabaseManger::GetInstance(); }

void SystemAndVimbra::Start() {
    engine::Log::Info("SystemAndVimbra>>>Start");
    Db().Init();
}

void SystemAndVimbra::RegCallBackFunc(MessageCallback receiveMsgFromSys) {
    // An empty function is valid and removes the callback; the Lua binding passes one when the
    // script gives no function.
    receiveMsgFromSysCallBack = std::move(receiveMsgFromSys);
}

void SystemAndVimbra::RegVimbraCallBackFunc(MessageCallback action) { vimbraCallBack = std::move(action); }

void SystemAndVimbra::VimbraCallSystem(const std::string& message) {
    try {
        platform_sdk::GetAndroidBridge().CallActivity("VimbraCallSystem", message);
    } catch (const std::exception& e) {
        // A failing bridge call is logged and goes no further, so the script that sent the message
        // sees no error.
        engine::Log::Error(e.what());
    }
}

std::string SystemAndVimbra::CommandName(const std::string& message) {
    // With exceptions turned off, malformed text gives a discarded value that is no object, and
    // the result is "(no cmd)". The name only serves the warning about a dropped message, which
    // should not fail on bad input.
    const auto json = nlohmann::json::parse(message, nullptr, false);
    if (json.is_object())
        if (auto it = json.find("cmd"); it != json.end() && it->is_string()) return it->get<std::string>();
    return "(no cmd)";
}

void SystemAndVimbra::SystemCallVimbra(const std::string& message) {
    // Copies, so a callback that re-registers does not destroy the function while it runs.
    if (!receiveMsgFromSysCallBack && !vimbraCallBack) {
        engine::Log::Warning("SystemAndVimbra: no callback for " + CommandName(message) + ", the message is dropped");
        return;
    }
    if (auto lua = receiveMsgFromSysCallBack) lua(message);
    // The listener is read only after the script callback has run, so one registered or cleared
    // during that callback already counts for this message.
    if (auto listener = vimbraCallBack) listener(message);
}

std::string SystemAndVimbra::DeviceModel() { return engine::SystemInfo::deviceModel(); }

long long SystemAndVimbra::LocalTicksNow() {
    // A localTicksSource, when set, replaces the system clock.
    return localTicksSource ? localTicksSource() : util::text::NowLocalTicks();
}

std::string SystemAndVimbra::GetDeviceUniqueIdentifier() {
    constexpr const char* kKey = "Device_Unique_Identifier";
    std::string id = engine::PlayerPrefs::GetString(kKey, "0");
    // The default "0" marks that no id is stored yet. Any other stored value is returned as it is,
    // so the id stays the same between runs.
    if (id != "0") return id;
    // A version 4 GUID.
    std::random_device rd;
    // The distribution works on int because the standard does not allow character types there; the
    // cast below narrows each value from 0 to 255 to a byte.
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char b[16];
    for (auto& x : b) x = static_cast<unsigned char>(byte(rd));
    // Sets the high half of the byte to the version, 4, and keeps the low half random: 0xA7
    // becomes 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // Sets the top two bits to binary 10, the GUID variant: 0xF3 becomes 0xB3, so this digit is 8,
    // 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    id.clear();
    for (std::size_t i = 0; i < sizeof b; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
        util::text::AppendHexLower(id, &b[i], 1);
    }
    engine::PlayerPrefs::SetString(kKey, id);
    // Saving at once keeps the id if the process ends abruptly; otherwise the next start could
    // find none and make a different one.
    engine::PlayerPrefs::Save();
    return id;
}

// Runs one command from a JSON object. Its branches compare the name after the prefix, and a name
// that none of them knows ends without a reply or a log entry.
void SystemAndVimbra::HandleCmdProcess(const std::string& msg) {
    // Unlike CommandName, this parse throws on malformed text, and the exception passes to the
    // caller. Valid JSON that is not an object is ignored.
    const nlohmann::json m = nlohmann::json::parse(msg);
    if (!m.is_object()) return;
    const std::string cmd = Member(m, "cmd");
    constexpr std::string_view prefix = "NativeCommand.";
    // rfind from position 0 tests only the start of the text. "NativeCommand.DBOpen" passes and
    // leaves "DBOpen" as the name, which is a view into cmd and must not outlive it.
    if (cmd.rfind(prefix, 0) != 0) return;
    const std::string_view name = std::string_view(cmd).substr(prefix.size());

    // The reply runs the callbacks directly, so they have finished before HandleCmdProcess returns
    // and may themselves send further commands.
    auto send = [&](const Value& reply) { SystemCallVimbra(util::json::Write(reply)); };
    const auto table = [&] { return Member(m, "tableName"); };

    if (name == "DeviceInfo") {
        Value r = Reply(cmd, true);
        r["deviceModel"] = DeviceModel();
        send(r);
    } else if (name == "GetIsiPhoneX") {
        Value r = Reply(cmd, true);
        r["iPhoneX"] = "0";
        send(r);
    } else if (name == "GoogleLogin") {
        Value r = Reply(cmd, true);
        r["userId"] = "123456";
        send(r);
    } else if (name == "PayRequest") {
        Value bill = Value::object();
        bill["order_id"] = Member(m, "order_id");
        bill["code"] = "0";
        bill["productId"] = Member(m, "IAPIdentifier");
        bill["token"] = "token";
        bill["nativeOrderId"] = "nativeOrderId";
        bill["purchaseTime"] = util::text::FormatFloat(static_cast<float>(LocalTicksNow()));
        Value r = Reply(cmd, true);
        // The explicit array keeps bills a list although it holds a single bill.
        r["bills"] = Value::array({bill});
        send(r);
    } else if (name == "DBOpen") {
        // Commands that only change the store, such as this one, send no reply, so the sender is
        // not told how they ended.
        Db().DatabaseOpen(Member(m, "dbPath"));
    } else if (name == "DBClose") {
        Db().DatabaseClose();
    } else if (name == "DBGetAllTable") {
        Value r = Reply(cmd, true);
        r["result"] = Db().DatabaseGetAllTable();
        send(r);
    } else if (name == "DBDropAllTable") {
        Db().DatabaseDropAllTable();
    } else if (name == "DBTableIsExists") {
        // The status carries the answer here, as it does for DBTableIsKeyExists: "1" when the
        // table exists, "0" when not. The other replies set "1" whatever the result.
        Value r = Reply(cmd, Db().DatabaseTableIsExists(table()));
        r["tableName"] = table();
        send(r);
    } else if (name == "DBTableCreate") {
        Db().DatabaseTableCreateInfos(table(), Member(m, "strKeys"));
    } else if (name == "DBTableDrop") {
        Db().DatabaseTableDrop(table());
    } else if (name == "DBTableRemoveAll") {
        Db().DatabaseTableRemoveAll(table());
    } else if (name == "DBTableGetKeys") {
        Value r = Reply(cmd, true);
        r["result"] = Db().DatabaseTableGetKeys(table());
        send(r);
    } else if (name == "DBTableIsKeyExists") {
        send(Reply(cmd, Db().DatabaseTableIsKeyExists(table(), Member(m, "key"))));
    } else if (name == "DBTableAddKey") {
        Db().DatabaseTableAddKey(table(), Member(m, "key"));
    } else if (name == "DBDataInsert") {
        Db().DatabaseDataInsertInfo(table(), Member(m, "strKeys"), Member(m, "strValues"));
    } else if (name == "DBDataDelete") {
        Db().DatabaseDataDeleteInfo(table(), Member(m, "key", "key"), Member(m, "value"));
    } else if (name == "DBDataMoreDelete") {
        Db().DatabaseDataDeleteMoreInfo(table(), Member(m, "key", "key"), Member(m, "strValues"));
    } else if (name == "DBDataUpdate") {
        // The defaults address columns named "key" and "value". A message with only selValue "a"
        // and value "5" passes "key", "a", "value", "5" after the table name.
        Db().DatabaseDataUpdateInfo(table(), Member(m, "selKey", "key"), Member(m, "selValue"), Member(m, "key", "value"),
                                   Member(m, "value"));
    } else if (name == "DBDataMoreKeyValueUpdate") {
        Db().DatabaseDataUpdateMoreKeyValues(table(), Member(m, "strValues"));
    } else if (name == "DBDataInfosUpdate") {
        // No column defaults apply here, unlike in DBDataUpdate: a message without selKey passes
        // an empty text.
        Db().DatabaseDataUpdateInfos(table(), Member(m, "selKey"), Member(m, "selValue"), Member(m, "strKeys"),
                                    Member(m, "strValues"));
    } else if (name == "DBDataGetInfos") {
        Value r = Reply(cmd, true);
        r["tableName"] = table();
        // A strKeys that is present, even if empty, asks for those columns; without it, or with
        // null, the table is read as key-value pairs.
        r["result"] = Has(m, "strKeys") ? Db().DatabaseDataGetInfos(table(), Member(m, "strKeys"))
                                        : Db().DatabaseDataGetKeyValues(table());
        send(r);
    } else if (name == "DBBegin") {
        Db().DatabaseBegin();
    } else if (name == "DBCommit") {
        Db().DatabaseCommit();
    } else if (name == "DBRollback") {
        Db().DatabaseRollback();
    }
}
