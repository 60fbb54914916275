#include "platform/crash/bugly_interface.h"

#include "boot/config/ec_global.h"
#include "engine/core/singleton.h"
#include "engine/log/log.h"
#include "platform/sdk/crash_reporter.h"
#include "util/text/format.h"

void BuglyInterface::Start() {
    if (IsInitialized) return;
    if (ECGlobal::IsEnabledBugly) {
        auto& reporter = platform_sdk::GetCrashReporter();
        reporter.ConfigureDefaults({ChannelTypeName(ECGlobal::mChannelType), ECGlobal::Version, "", 0});
        reporter.SetDebugMode(ECGlobal::IsDebug);
        reporter.Init(ECGlobal::BuglyAppId);
        reporter.EnableExceptionHandler();
    }
    IsInitialized = true;
}

void BuglyInterface::SetUserId(const std::string& userId) {
    platform_sdk::GetCrashReporter().SetUserId(userId);
}

void BuglyInterface::ReportException(const std::string& name, const std::string& message, const std::string& stack) {
    platform_sdk::GetCrashReporter().ReportException(name, message, stack);
}

SMSInterface* SMSInterface::GetInstance() {
    if (engine::IsAlive(m_Instance)) return m_Instance;
    m_Instance = engine::FindOrCreateSingleton<SMSInterface>("SMSInterface");
    return m_Instance;
}

void SMSInterface::Awake() {
    if (!engine::IsAlive(m_Instance)) m_Instance = this;
}

void SMSInterface::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
}

void SMSInterface::Start() { engine::Log::Info("[SMSSDK]SMSInterface  ===>>>  Start"); }

void SMSInterface::onComplete(int action, const std::string& resp) {
    engine::Log::Info(util::text::FormatText("onComplete  {0}  {1}", action, resp));
}

void SMSInterface::onError(int action, const std::string& resp) {
    engine::Log::Info(util::text::FormatText("onError : {0}  {1}", action, resp));
    if (m_luaErrorCallback) m_luaErrorCallback(action, resp);
}
