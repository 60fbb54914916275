// The desktop stand-ins of the analytics, crash-report and store SDKs, and the process's current ones.
#include <memory>

#include "engine/log/log.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/crash_reporter.h"
#include "platform/sdk/store_sdk.h"

namespace platform_sdk {

namespace {

// Holds one SDK and builds its file-backed default only when Get finds nothing set, so an
// implementation set before first use means no default is made. Setting nullptr empties the slot,
// and the next Get makes a new default over the same path with none of the old one's state.
template <class Interface, class Default>
struct Slot {
    explicit Slot(std::string defaultPath) : path(std::move(defaultPath)) {}
    std::shared_ptr<Interface>& Get() {
        if (!current) current = std::make_shared<Default>(path);
        return current;
    }
    void Set(std::shared_ptr<Interface> value) { current = std::move(value); }
    std::string path;
    std::shared_ptr<Interface> current;
};

Slot<AnalyticsSdk, DesktopAnalytics>& Analytics() {
    static Slot<AnalyticsSdk, DesktopAnalytics> slot("analytics.jsonl");
    return slot;
}

Slot<CrashReporter, DesktopCrashReporter>& Crash() {
    static Slot<CrashReporter, DesktopCrashReporter> slot("crash.jsonl");
    return slot;
}

// DesktopStore takes no path, so this is a plain pointer filled on first use. It has no refill
// step like Slot::Get, which is why SetStoreSdk must replace a null itself.
std::shared_ptr<StoreSdk>& Store() {
    static std::shared_ptr<StoreSdk> store = std::make_shared<DesktopStore>();
    return store;
}

}  // namespace

AnalyticsSdk& GetAnalyticsSdk() { return *Analytics().Get(); }
void SetAnalyticsSdk(std::shared_ptr<AnalyticsSdk> sdk) { Analytics().Set(std::move(sdk)); }
CrashReporter& GetCrashReporter() { return *Crash().Get(); }
void SetCrashReporter(std::shared_ptr<CrashReporter> reporter) { Crash().Set(std::move(reporter)); }
StoreSdk& GetStoreSdk() { return *Store(); }
void SetStoreSdk(std::shared_ptr<StoreSdk> sdk) { Store() = sdk ? std::move(sdk) : std::make_shared<DesktopStore>(); }

// Crash reporter

void RecordingCrashReporter::Call(nlohmann::ordered_json record, bool needsStart) {
    // An early call is still recorded, with the mark added as its last member: ReportException
    // before Init gives call, name, message, stack and then dropped.
    if (needsStart && !started_) record["dropped"] = true;  // no started reporter takes it
    Record(std::move(record));
}

void RecordingCrashReporter::ConfigureDefaults(const CrashReporterDefaults& d) {
    // Passes false because defaults and debug mode are settings made ahead of Init, so they are
    // not marked as dropped.
    Call({{"call", "defaults"}, {"channel", d.channel}, {"version", d.version}, {"user_id", d.userId},
          {"init_delay", d.initDelay}},
         false);
}
void RecordingCrashReporter::SetDebugMode(bool debug) { Call({{"call", "debug_mode"}, {"debug", debug}}, false); }
void RecordingCrashReporter::Init(const std::string& appId) {
    // Nothing resets this flag, so one Init is enough for the reporter's lifetime; a second one
    // only adds another record.
    started_ = true;
    Call({{"call", "init"}, {"app_id", appId}}, false);
}
void RecordingCrashReporter::EnableExceptionHandler() { Call({{"call", "exception_handler"}}, true); }
void RecordingCrashReporter::SetUserId(const std::string& userId) { Call({{"call", "set_user_id"}, {"user_id", userId}}, true); }
void RecordingCrashReporter::ReportException(const std::string& name, const std::string& message, const std::string& stack) {
    Call({{"call", "report_exception"}, {"name", name}, {"message", message}, {"stack", stack}}, true);
}

// Store

bool DesktopStoreOutcome::LoginFromName(const std::string& name, Login* login) {
    // The match is exact and case-sensitive. An unknown name returns false and leaves *login as it
    // was, so the caller's earlier value stands.
    if (name == "succeeds") *login = Login::Succeeds;
    else if (name == "cancelled") *login = Login::Cancelled;
    else if (name == "fails") *login = Login::Fails;
    else return false;
    return true;
}

void DesktopStore::InitLogin(const std::string& /*clientId*/) { loginReady_ = true; }

void DesktopStore::Login(LoginResult done) {
    if (!done) return;
    if (!loginReady_) {
        // Results go through queue_ instead of being called here, and done is captured by copy
        // because the parameter is gone once Login returns.
        queue_.PostAfter(0, [done] { done(false, {}, {-1, "the login component is not initialized"}); });
        return;
    }
    switch (outcome_.login) {
        case DesktopStoreOutcome::Login::Succeeds:
            // Set at once, not when the posted result runs, so a GetProfile made right after Login
            // already finds a player. The cancelled and failed cases leave the flag alone, so an
            // earlier login survives them.
            loggedIn_ = true;
            queue_.PostAfter(0, [done] {
                done(true, R"({"access_token":"desktop-access-token","kid":"desktop","token_type":"mac"})", {});
            });
            break;
        case DesktopStoreOutcome::Login::Cancelled:
            queue_.PostAfter(0, [done] { done(false, {}, {kLoginCancelled, "login cancelled"}); });
            break;
        case DesktopStoreOutcome::Login::Fails:
            queue_.PostAfter(0, [done] { done(false, {}, {80000, "login failed"}); });
            break;
    }
}

void DesktopStore::GetProfile(ProfileResult done) {
    if (!done) return;
    if (!loggedIn_) {
        queue_.PostAfter(0, [done] { done(false, {}, {80001, "no logged-in player"}); });
        return;
    }
    // The profile is copied when the request is made, so a later change of outcome_ does not alter
    // a result already posted.
    queue_.PostAfter(0, [done, profile = outcome_.profile] { done(true, profile, {}); });
}

// loginReady_ stays set, so the player can log in again without another InitLogin.
void DesktopStore::Logout() { loggedIn_ = false; }

void DesktopStore::InitUpdate(const std::string& /*clientId*/, const std::string& /*clientToken*/) {}

void DesktopStore::UpdateGame(std::function<void()> /*onCancel*/) {
    engine::Log::Info("desktop store: the application update page would open here");
}

void DesktopStore::OpenReview(const std::string& /*appId*/, ReviewResult done) {
    if (!done) return;
    queue_.PostAfter(0, [done, ok = outcome_.reviewSucceeds] { done(ok); });
}

}  // namespace platform_sdk
