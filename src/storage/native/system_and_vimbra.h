#pragma once
// The JSON command channel between the scripts and the hosting Android activity.
// Outgoing: VimbraCallSystem hands a message to the activity's Java method "VimbraCallSystem".
// Incoming: the platform code calls SystemCallVimbra on the scene object "SystemAndVimbra"; the
// message goes to the Lua callback, then to the shell-side listener. HandleCmdProcess answers the
// command set locally and replies through the same incoming path. A message that finds neither
// callback is logged as a warning (with its command only). Main thread only.
//
// Messages are JSON objects with "cmd" = "NativeCommand." + command; every argument is a string.
// Replies: {"cmd":..., "status":"1"|"0", result members...} in the shell's JSON text layout.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/component.h"

class DatabaseManger;

class SystemAndVimbra : public engine::Behaviour {
public:
    // Receives every incoming message. The Lua binding wraps the registered Lua function (a
    // LUACALLBACKFUNC called through LuaState.Call, doing nothing without a Lua state) in one.
    using MessageCallback = std::function<void(const std::string& message)>;

    static constexpr const char* kObjectName = "SystemAndVimbra";

    // The database the DB commands use (default: DatabaseManger::GetInstance()).
    explicit SystemAndVimbra(DatabaseManger* database = nullptr) : database_(database) {}

    // The one instance, on the scene object "SystemAndVimbra" (the platform code's address).
    static SystemAndVimbra* GetInstance();
    // Delivers a message to the instance at once through the engine's message-to-object path (the
    // platform code posts it with engine::Messages::Post to the object "SystemAndVimbra").
    static void DeliverNativeMessage(const std::string& message);

    // Logs "SystemAndVimbra>>>Start" and initializes the database manager.
    void Start() override;
    // "SystemCallVimbra" sent by name to the object (engine/core/messages.h).
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

    void RegCallBackFunc(MessageCallback receiveMsgFromSys);  // an empty function clears it
    void RegVimbraCallBackFunc(MessageCallback action);
    void VimbraCallSystem(const std::string& message);
    void SystemCallVimbra(const std::string& message);
    // Raises nlohmann::json::exception on malformed JSON; database errors as DatabaseManger does.
    void HandleCmdProcess(const std::string& msg);

    // The "cmd" of a message, "(no cmd)" when it has none (for the log: the rest may carry the
    // player's data).
    static std::string CommandName(const std::string& message);

    // The device model name DeviceInfo reports (the engine's device information).
    static std::string DeviceModel();
    // Local wall-clock time in 100-nanosecond ticks since 0001-01-01 (purchaseTime's source);
    // a test may fix it.
    static inline std::function<long long()> localTicksSource;
    static long long LocalTicksNow();

    // The device identifier kept in the preference "Device_Unique_Identifier": created once as a
    // random lowercase GUID (36 characters) and saved.
    static std::string GetDeviceUniqueIdentifier();

private:
    DatabaseManger& Db();
    DatabaseManger* database_;
    MessageCallback receiveMsgFromSysCallBack;
    MessageCallback vimbraCallBack;
};
