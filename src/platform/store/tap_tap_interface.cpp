/*
 * Turns the store SDK's separate login and profile requests into one Login call with one callback.
 * Login stores the callback and starts a numbered sequence, which asks for a token if none is held
 * and then for the profile. The answers arrive while Update polls the store, and each is checked
 * against the current number before it is used.
 */
#include "platform/store/tap_tap_interface.h"

#include <memory>

#include "boot/config/ec_global.h"
#include "engine/core/singleton.h"
#include "engine/core/time.h"
#include "engine/log/log.h"
#include "platform/sdk/store_sdk.h"
#include "util/text/format.h"

namespace {

platform_sdk::StoreSdk& Store() { return platform_sdk::GetStoreSdk(); }

}  // namespace

TapTapInterface* TapTapInterface::GetInstance() { return engine::InstanceIn(m_instance, "TapTapInterface"); }

void TapTapInterface::Awake() { engine::RecordInstance(m_instance, this); }

void TapTapInterface::OnDestroy() { engine::ForgetInstance(m_instance, this); }

void TapTapInterface::Start() { EnsureLoginInitialized(); }

void TapTapInterface::Update() { Store().Poll(engine::Time::realtimeSinceStartupAsDouble()); }

void TapTapInterface::EnsureLoginInitialized() {
    if (loginInitialized_) return;
    loginInitialized_ = true;
    Store().InitLogin(ECGlobal::TapTap_ClientID);
}

void TapTapInterface::InitUpdate() {
    Store().InitUpdate(ECGlobal::TapTap_ClientID, ECGlobal::TapTap_ClientToken);
    engine::Log::Info("TapUpdate 初始化");
}

void TapTapInterface::Login(Callback callback) {
    EnsureLoginInitialized();
    m_luaCallback = std::move(callback);
    // Raised before either request is made, so that the request captures the new number; the first
    // Login gets 1, which leaves answered_ at 0 matching no sequence.
    ++sequence_;
    if (accessToken.empty()) {
        RunLogin();
    } else {
        RunProfile();
    }
}

void TapTapInterface::RunLogin() {
    std::weak_ptr<TapTapInterface> weak = engine::Share(this);
    Store().Login([weak, seq = sequence_](bool ok, const std::string& token, const platform_sdk::StoreError& error) {
        auto self = weak.lock();
        // If a second Login comes while the first still waits, sequence_ goes from 1 to 2 and the
        // answer carrying 1 is dropped here without touching the token.
        if (!self || self->IsDestroyed() || self->sequence_ != seq) return;
        if (!ok) {
            engine::Log::Info(util::text::FormatText("encounter exception:{0} message:{1}", error.code, error.message));
            if (error.code == platform_sdk::StoreSdk::kLoginCancelled) engine::Log::Info("登录取消");
            return;
        }
        self->accessToken = token;
        self->RunProfile();
    });
}

void TapTapInterface::RunProfile() {
    std::weak_ptr<TapTapInterface> weak = engine::Share(this);
    Store().GetProfile([weak, seq = sequence_](bool ok, const std::string& profile, const platform_sdk::StoreError& error) {
        auto self = weak.lock();
        if (!self || self->IsDestroyed() || self->sequence_ != seq || self->answered_ == seq) return;
        // Set before ok is checked, so a failed answer uses up the sequence too and a later
        // success for it is ignored.
        self->answered_ = seq;  // one answer per sequence, even if the store repeats itself
        if (!ok) {
            engine::Log::Warning(util::text::FormatText("TapTap profile request failed:{0} message:{1}", error.code,
                                                        error.message));
            return;
        }
        // The callback is copied first because it may call Login, which replaces m_luaCallback
        // while the old one is still running.
        if (auto cb = self->m_luaCallback) cb(profile);
    });
}

void TapTapInterface::Logout() {
    Store().Logout();
    accessToken.clear();  // else the next Login would skip the login page and never call back
}

void TapTapInterface::UpdateGame() {
    Store().UpdateGame([] {});
}

void TapTapInterface::OpenReviewInTapTap() {
    Store().OpenReview(ECGlobal::TapTap_ClientID,
                       [](bool ok) { engine::Log::Info(ok ? "打开游戏评论区成功" : "打开游戏评论区失败"); });
}
