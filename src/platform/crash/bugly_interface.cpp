/*
 * Passes crash reports and user ids to the crash reporter, and hosts the SMS bridge.
 * BuglyInterface::Start must run for the reporter to be configured here, while its static calls go
 * straight to the reporter without checking IsInitialized.
 */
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
        // Defaults and debug mode are handed over before Init, so that the reporter starts with
        // them.
        reporter.ConfigureDefaults({ChannelTypeName(ECGlobal::mChannelType), ECGlobal::Version, "", 0});
        reporter.SetDebugMode(ECGlobal::IsDebug);
        reporter.Init(ECGlobal::BuglyAppId);
        reporter.EnableExceptionHandler();
    }
    // Set even when the setting is off, so switching it on later in the same process has no
    // effect.
    IsInitialized = true;
}

void BuglyInterface::SetUserId(const std::string& userId) {
    platform_sdk::GetCrashReporter().SetUserId(userId);
}

void BuglyInterface::ReportException(const std::string& name, const std::string& message, const std::string& stack) {
    platform_sdk::GetCrashReporter().ReportException(name, message, stack);
}

SMSInterface* SMSInterface::GetInstance() { return engine::InstanceIn(m_Instance, "SMSInterface"); }

void SMSInterface::Awake() { engine::RecordInstance(m_Instance, this); }

void SMSInterface::OnDestroy() { engine::ForgetInstance(m_Instance, this); }

void SMSInterface::Start() { engine::Log::Info("[SMSSDK]SMSInterface  ===>>>  Start"); }

void SMSInterface::onComplete(int action, const std::string& resp) {
    engine::Log::Info(util::text::FormatText("onComplete  {0}  {1}", action, resp));
}

void SMSInterface::onError(int action, const std::string& resp) {
    engine::Log::Info(util::text::FormatText("onError : {0}  {1}", action, resp));
    // An empty callback is legal here and means log only; calling an empty std::function would
    // throw.
    if (m_luaErrorCallback) m_luaErrorCallback(action, resp);
}
