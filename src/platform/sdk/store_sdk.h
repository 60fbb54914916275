#pragma once
// The store SDK (login, profile, update page, review page) as the shell uses it. Results reach their
// callbacks on the main thread inside Poll(), never inside the call that asked.
//
// DesktopStore answers from settings-chosen outcomes; FakeStore keeps every pending callback so a
// test can answer each (or answer one twice) when it likes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/notice_queue.h"

namespace platform_sdk {

struct StoreError {
    int code = 0;
    std::string message;
};

class StoreSdk {
public:
    // ok: the access token's JSON text; else the error.
    using LoginResult = std::function<void(bool ok, const std::string& accessToken, const StoreError& error)>;
    using ProfileResult = std::function<void(bool ok, const std::string& profile, const StoreError& error)>;
    using ReviewResult = std::function<void(bool ok)>;

    static constexpr int kLoginCancelled = 80002;

    virtual ~StoreSdk() = default;
    virtual void InitLogin(const std::string& clientId) = 0;
    virtual void Login(LoginResult done) = 0;
    virtual void GetProfile(ProfileResult done) = 0;
    virtual void Logout() = 0;
    virtual void InitUpdate(const std::string& clientId, const std::string& clientToken) = 0;
    virtual void UpdateGame(std::function<void()> onCancel) = 0;
    virtual void OpenReview(const std::string& appId, ReviewResult done) = 0;
    virtual void Poll(double now) = 0;
};

struct DesktopStoreOutcome {
    enum class Login { Succeeds, Cancelled, Fails } login = Login::Succeeds;
    std::string profile = R"({"name":"Desktop Player","openid":"desktop-openid"})";
    bool reviewSucceeds = true;
    // "succeeds", "cancelled", "fails"; false for another name.
    static bool LoginFromName(const std::string& name, Login* login);
};

class DesktopStore : public StoreSdk {
public:
    explicit DesktopStore(DesktopStoreOutcome outcome = {}) : outcome_(std::move(outcome)) {}
    void InitLogin(const std::string& clientId) override;
    void Login(LoginResult done) override;
    void GetProfile(ProfileResult done) override;
    void Logout() override;
    void InitUpdate(const std::string& clientId, const std::string& clientToken) override;
    void UpdateGame(std::function<void()> onCancel) override;
    void OpenReview(const std::string& appId, ReviewResult done) override;
    void Poll(double now) override { queue_.Run(now); }

private:
    DesktopStoreOutcome outcome_;
    NoticeQueue queue_;
    bool loggedIn_ = false;
    bool loginReady_ = false;
};

class FakeStore : public StoreSdk {
public:
    void InitLogin(const std::string& clientId) override { loginClientId = clientId; }
    void Login(LoginResult done) override { logins.push_back(std::move(done)); }
    void GetProfile(ProfileResult done) override { profiles.push_back(std::move(done)); }
    void Logout() override { ++logouts; }
    void InitUpdate(const std::string& id, const std::string& token) override {
        updateClientId = id;
        updateClientToken = token;
    }
    void UpdateGame(std::function<void()> onCancel) override { updates.push_back(std::move(onCancel)); }
    void OpenReview(const std::string& appId, ReviewResult done) override {
        reviewAppId = appId;
        reviews.push_back(std::move(done));
    }
    void Poll(double now) override { queue.Run(now); }

    std::string loginClientId, updateClientId, updateClientToken, reviewAppId;
    std::vector<LoginResult> logins;
    std::vector<ProfileResult> profiles;
    std::vector<std::function<void()>> updates;
    std::vector<ReviewResult> reviews;
    int logouts = 0;
    NoticeQueue queue;
};

StoreSdk& GetStoreSdk();
void SetStoreSdk(std::shared_ptr<StoreSdk> sdk);

}  // namespace platform_sdk
