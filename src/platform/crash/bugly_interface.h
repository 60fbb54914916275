#pragma once
// BuglyInterface: starts the crash reporter once per process when the engine starts the behaviour
// (the scene data places it), with the channel, version, debug mode and BuglyAppId settings, when
// IsEnabledBugly. Its free functions are what GameUtil and the analytics login call.
//
// SMSInterface: an inert SMS-verification bridge: it logs, and reports errors to a Lua callback.
#include <functional>
#include <string>

#include "engine/core/component.h"

class BuglyInterface : public engine::Behaviour {
public:
    static inline bool IsInitialized = false;

    // The reporter's user id (GameUtil.BuglySetUserId, which logs it).
    static void SetUserId(const std::string& userId);
    // GameUtil.BuglyReportException.
    static void ReportException(const std::string& name, const std::string& message, const std::string& stack);

    std::string_view TypeName() const override { return "BuglyInterface"; }
    void Start() override;
};

class SMSInterface : public engine::Behaviour {
public:
    using ErrorCallback = std::function<void(int action, const std::string& response)>;

    static inline SMSInterface* m_Instance = nullptr;
    ErrorCallback m_luaErrorCallback;

    static SMSInterface* GetInstance();
    void Init() {}
    void SubmitPolicyGrantResult(bool result) {}
    void CommitSMSCode(const std::string& phone, const std::string& zone, const std::string& code) {}
    void SetErrorCallback(ErrorCallback callback) { m_luaErrorCallback = std::move(callback); }
    void onComplete(int action, const std::string& resp);
    void onError(int action, const std::string& resp);

    std::string_view TypeName() const override { return "SMSInterface"; }
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
