#include "storage/native/system_and_vimbra.h"

#include <sys/utsname.h>

#include <chrono>
#include <ctime>
#include <string_view>

#include "engine/log/log.h"
#include "platform/sdk/android_bridge.h"
#include "storage/number_text.h"
#include "storage/sqlcipher/database_manger.h"
#include "util/json/json_text.h"

namespace {

using util::json::Value;

std::string Member(const nlohmann::json& msg, const char* name, const char* fallback = "") {
    const auto it = msg.find(name);
    if (it == msg.end() || it->is_null()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();  // a number, flag or nested array sent without quotes: its JSON text
}

bool Has(const nlohmann::json& msg, const char* name) {
    const auto it = msg.find(name);
    return it != msg.end() && !it->is_null();
}

Value Reply(const std::string& cmd, bool status) {
    Value reply = Value::object();
    reply["cmd"] = cmd;
    reply["status"] = status ? "1" : "0";
    return reply;
}

}  // namespace

SystemAndVimbra::SystemAndVimbra(DatabaseManger* database)
    : db_(database ? *database : DatabaseManger::GetInstance()) {}

SystemAndVimbra& SystemAndVimbra::GetInstance() {
    static SystemAndVimbra instance;
    return instance;
}

void SystemAndVimbra::DeliverNativeMessage(const std::string& message) { GetInstance().SystemCallVimbra(message); }

void SystemAndVimbra::Start() {
    engine::Log::Info("SystemAndVimbra>>>Start");
    db_.Init();
}

void SystemAndVimbra::RegCallBackFunc(MessageCallback receiveMsgFromSys) {
    receiveMsgFromSysCallBack = std::move(receiveMsgFromSys);
}

void SystemAndVimbra::RegVimbraCallBackFunc(MessageCallback action) { vimbraCallBack = std::move(action); }

void SystemAndVimbra::VimbraCallSystem(const std::string& message) {
    try {
        platform_sdk::GetAndroidBridge().CallActivity("VimbraCallSystem", message);
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
    }
}

void SystemAndVimbra::SystemCallVimbra(const std::string& message) {
    // Copies, so a callback that re-registers does not destroy the function while it runs.
    if (auto lua = receiveMsgFromSysCallBack) lua(message);
    if (auto listener = vimbraCallBack) listener(message);
}

std::string SystemAndVimbra::DeviceModel() {
    if (deviceModelSource) return deviceModelSource();
    utsname u{};
    if (uname(&u) == 0) return std::string(u.sysname) + " " + u.machine;
    return "Desktop";
}

long long SystemAndVimbra::LocalTicksNow() {
    if (localTicksSource) return localTicksSource();
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const long long unixTicks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    return unixTicks + static_cast<long long>(local.tm_gmtoff) * 10000000LL + 621355968000000000LL;
}

void SystemAndVimbra::HandleCmdProcess(const std::string& msg) {
    const nlohmann::json m = nlohmann::json::parse(msg);
    if (!m.is_object()) return;
    const std::string cmd = Member(m, "cmd");
    constexpr std::string_view prefix = "NativeCommand.";
    if (cmd.rfind(prefix, 0) != 0) return;
    const std::string_view name = std::string_view(cmd).substr(prefix.size());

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
        bill["purchaseTime"] = storage::FormatFloatGeneral(static_cast<float>(LocalTicksNow()));
        Value r = Reply(cmd, true);
        r["bills"] = Value::array({bill});
        send(r);
    } else if (name == "DBOpen") {
        db_.DatabaseOpen(Member(m, "dbPath"));
    } else if (name == "DBClose") {
        db_.DatabaseClose();
    } else if (name == "DBGetAllTable") {
        Value r = Reply(cmd, true);
        r["result"] = db_.DatabaseGetAllTable();
        send(r);
    } else if (name == "DBDropAllTable") {
        db_.DatabaseDropAllTable();
    } else if (name == "DBTableIsExists") {
        Value r = Reply(cmd, db_.DatabaseTableIsExists(table()));
        r["tableName"] = table();
        send(r);
    } else if (name == "DBTableCreate") {
        db_.DatabaseTableCreateInfos(table(), Member(m, "strKeys"));
    } else if (name == "DBTableDrop") {
        db_.DatabaseTableDrop(table());
    } else if (name == "DBTableRemoveAll") {
        db_.DatabaseTableRemoveAll(table());
    } else if (name == "DBTableGetKeys") {
        Value r = Reply(cmd, true);
        r["result"] = db_.DatabaseTableGetKeys(table());
        send(r);
    } else if (name == "DBTableIsKeyExists") {
        send(Reply(cmd, db_.DatabaseTableIsKeyExists(table(), Member(m, "key"))));
    } else if (name == "DBTableAddKey") {
        db_.DatabaseTableAddKey(table(), Member(m, "key"));
    } else if (name == "DBDataInsert") {
        db_.DatabaseDataInsertInfo(table(), Member(m, "strKeys"), Member(m, "strValues"));
    } else if (name == "DBDataDelete") {
        db_.DatabaseDataDeleteInfo(table(), Member(m, "key", "key"), Member(m, "value"));
    } else if (name == "DBDataMoreDelete") {
        db_.DatabaseDataDeleteMoreInfo(table(), Member(m, "key", "key"), Member(m, "strValues"));
    } else if (name == "DBDataUpdate") {
        db_.DatabaseDataUpdateInfo(table(), Member(m, "selKey", "key"), Member(m, "selValue"), Member(m, "key", "value"),
                                   Member(m, "value"));
    } else if (name == "DBDataMoreKeyValueUpdate") {
        db_.DatabaseDataUpdateMoreKeyValues(table(), Member(m, "strValues"));
    } else if (name == "DBDataInfosUpdate") {
        db_.DatabaseDataUpdateInfos(table(), Member(m, "selKey"), Member(m, "selValue"), Member(m, "strKeys"),
                                    Member(m, "strValues"));
    } else if (name == "DBDataGetInfos") {
        Value r = Reply(cmd, true);
        r["tableName"] = table();
        r["result"] = Has(m, "strKeys") ? db_.DatabaseDataGetInfos(table(), Member(m, "strKeys"))
                                        : db_.DatabaseDataGetKeyValues(table());
        send(r);
    } else if (name == "DBBegin") {
        db_.DatabaseBegin();
    } else if (name == "DBCommit") {
        db_.DatabaseCommit();
    } else if (name == "DBRollback") {
        db_.DatabaseRollback();
    }
}
