/*
 * Keeps one rewarded video ad loaded ahead of time, shows it on request and tells the caller's
 * callback about the reward. Once the SDK has started, LoadReward requests an ad; the load notices
 * store the object and then mark it available. PlayAD shows it, and closing it triggers the next
 * load. Each load and each show gets a new number, which its listener carries and compares with
 * the current one, so late notices of earlier rounds are dropped. Init has to supply the ids
 * before the SDK's start callback triggers the first load.
 */
#include "platform/ads/ad_interface.h"

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/singleton.h"
#include "engine/core/time.h"
#include "engine/log/log.h"
#include "util/text/format.h"
#include "util/text/strings.h"

namespace {

using util::text::BoolText;

}  // namespace

// Forwards one load's notices while that load is the current one.
class ADInterface::LoadListener : public platform_sdk::RewardVideoAdListener {
public:
    // The owner is held weakly, so a listener kept by the SDK does not keep the component alive.
    // The tag is the load number at the time of the request.
    LoadListener(ADInterface* owner, int tag) : owner_(engine::Share(owner)), tag_(tag) {}
    void OnError(int code, const std::string& message) override {
        if (auto* o = Current("OnRewardError")) o->OnError(code, message);
    }
    void OnRewardVideoAdLoad(std::shared_ptr<platform_sdk::RewardVideoAd> ad) override {
        if (auto* o = Current("OnRewardVideoAdLoad")) {
            o->OnRewardVideoAdLoad(std::move(ad));
        } else if (ad) {
            ad->Dispose();  // nobody will show it
        }
    }
    void OnExpressRewardVideoAdLoad(std::shared_ptr<platform_sdk::RewardVideoAd>) override {}
    void OnRewardVideoCached() override {
        if (auto* o = Current("OnRewardVideoCached")) o->OnRewardVideoCached();
    }
    void OnRewardVideoCached(std::shared_ptr<platform_sdk::RewardVideoAd> ad) override {
        if (auto* o = Current("OnRewardVideoCached")) o->OnRewardVideoCached(std::move(ad));
    }

private:
    ADInterface* Current(const char* notice) {
        auto o = owner_.lock();
        if (!o || o->IsDestroyed()) return nullptr;
        auto* ad = static_cast<ADInterface*>(o.get());
        // If load 1 is still pending when LoadReward raises loadTag_ to 2, later notices carrying
        // tag 1 end here, so an old result cannot mark the new load as ready.
        if (ad->loadTag_ != tag_) {
            engine::Log::Info(std::string("CSJM_Vimbra ignored ") + notice + " of an earlier load");
            return nullptr;
        }
        return ad;
    }
    std::weak_ptr<ADInterface> owner_;
    int tag_;
};

// Forwards one show's notices while that show is the current one.
class ADInterface::ShowListener : public platform_sdk::RewardAdInteractionListener {
public:
    ShowListener(ADInterface* owner, int tag) : owner_(engine::Share(owner)), tag_(tag) {}
    void OnAdShow() override {
        if (auto* o = Current("show")) o->OnAdShow();
    }
    void OnAdVideoBarClick() override {
        if (auto* o = Current("bar click")) o->OnAdVideoBarClick();
    }
    void OnAdClose() override {
        if (auto* o = Current("close")) o->OnAdClose();
    }
    void OnVideoSkip() override {
        if (auto* o = Current("skip")) o->OnVideoSkip();
    }
    void OnVideoComplete() override {
        if (auto* o = Current("complete")) o->OnVideoComplete();
    }
    void OnVideoError() override {
        if (auto* o = Current("error")) o->OnVideoError();
    }
    void OnRewardVerify(bool verified, int amount, const std::string& name, int type, float proposal) override {
        if (auto* o = Current("verify")) o->OnRewardVerify(verified, amount, name, type, proposal);
    }
    void OnRewardArrived(bool valid, int rewardType, const std::string& extraInfo) override {
        if (auto* o = Current("OnRewardArrived")) o->OnRewardArrived(valid, rewardType, extraInfo);
    }

private:
    ADInterface* Current(const char* notice) {
        auto o = owner_.lock();
        if (!o || o->IsDestroyed()) return nullptr;
        auto* ad = static_cast<ADInterface*>(o.get());
        // showTag_ changes when the next show starts, not on close, so a reward that arrives after
        // its ad was closed still gets through.
        if (ad->showTag_ != tag_) {
            engine::Log::Info(std::string("CSJM_Vimbra ignored rewardVideoAd ") + notice + " of an earlier show");
            return nullptr;
        }
        return ad;
    }
    std::weak_ptr<ADInterface> owner_;
    int tag_;
};

ADInterface* ADInterface::GetInstance() { return engine::InstanceIn(m_Instance, "ADInterface"); }

void ADInterface::Awake() { engine::RecordInstance(m_Instance, this); }

void ADInterface::OnDestroy() {
    engine::ForgetInstance(m_Instance, this);
    if (rewardAd) rewardAd->Dispose();
    rewardAd.reset();
}

void ADInterface::Init(const std::string& codeId, const std::string& userId) {
    codeID = codeId;
    userID = userId;
}

void ADInterface::Start() {
    auto& sdk = platform_sdk::GetRewardedVideoSdk();
    sdk.Init({ECGlobal::CSJ_AppID, /*mediation=*/true});
    std::weak_ptr<ADInterface> weak = engine::Share(this);
    // The answer may come after the component is gone, hence the weak pointer and the IsDestroyed
    // check.
    sdk.Start([weak](bool success, const std::string& message) {
        if (auto self = weak.lock(); self && !self->IsDestroyed()) self->SdkInitCallback(success, message);
    });
}

void ADInterface::Update() { platform_sdk::GetRewardedVideoSdk().Poll(engine::Time::realtimeSinceStartupAsDouble()); }

void ADInterface::SdkInitCallback(bool success, const std::string& message) {
    engine::Log::Info("CSJM_Vimbra sdk初始化结束：success: " + std::string(BoolText(success)) + ", message: " + message);
    // After a failed start nothing is loaded here; a later PlayAD that finds no ad ready asks for
    // a load itself.
    if (success) LoadReward();
}

void ADInterface::LoadReward() {
    rewardedVideoAvailability = false;
    if (rewardAd) {
        rewardAd->Dispose();
        rewardAd.reset();
    }
    // Raised before the request goes out, so a notice that arrives inside LoadRewardVideoAd
    // already matches. The same step supersedes a load still in flight.
    const int tag = ++loadTag_;
    platform_sdk::AdSlot slot;
    slot.codeId = codeID;
    slot.userId = userID;
    platform_sdk::GetRewardedVideoSdk().LoadRewardVideoAd(slot, std::make_shared<LoadListener>(this, tag));
}

// The callback gets true from OnRewardArrived once a reward comes in, or false at once when no ad
// is marked available. In the second case a load is requested, and its result is not reported to
// the callback.
void ADInterface::PlayAD(Callback callback) {
    m_luaCallback = std::move(callback);
    if (showing_) {
        engine::Log::Info("CSJM_Vimbra rewardVideoAd is showing, PlayAD ignored");
        return;
    }
    if (rewardedVideoAvailability) {
        ShowReward();
        return;
    }
    LoadReward();
    if (m_luaCallback) m_luaCallback(false);
}

void ADInterface::ShowReward() {
    if (!rewardAd) {
        engine::Log::Info("CSJM_Vimbra 请先加载广告");
        return;
    }
    // The show state is set before the SDK call, so notices raised during ShowRewardVideoAd meet
    // the new tag and a cleared reward flag.
    showing_ = true;
    rewardedThisShow_ = false;
    rewardAd->SetRewardAdInteractionListener(std::make_shared<ShowListener>(this, ++showTag_));
    rewardAd->ShowRewardVideoAd();
}

// Changes no state and starts no retry. LoadReward left the availability flag false, so unless a
// cached notice has come, the next PlayAD requests a new load.
void ADInterface::OnError(int /*code*/, const std::string& message) {
    engine::Log::Info("CSJM_Vimbra OnRewardError:" + message);
}

void ADInterface::OnRewardVideoAdLoad(std::shared_ptr<platform_sdk::RewardVideoAd> ad) {
    engine::Log::Info("CSJM_Vimbra OnRewardVideoAdLoad on main thread");
    // The comparison keeps an ad that is delivered twice from being disposed of just before it is
    // stored again.
    if (rewardAd && rewardAd != ad) rewardAd->Dispose();
    rewardAd = std::move(ad);
}

// Only a cached notice makes PlayAD treat the ad as ready; OnRewardVideoAdLoad stores the object
// but leaves the flag alone. The overload below sets the same flag, so it does not matter whether
// one or both arrive.
void ADInterface::OnRewardVideoCached() {
    engine::Log::Info("CSJM_Vimbra OnRewardVideoCached on main thread");
    rewardedVideoAvailability = true;
}

void ADInterface::OnRewardVideoCached(std::shared_ptr<platform_sdk::RewardVideoAd>) {
    engine::Log::Info("CSJM_Vimbra OnRewardVideoCached RewardVideoAd ad on main thread");
    rewardedVideoAvailability = true;
}

void ADInterface::OnAdShow() { engine::Log::Info("CSJM_Vimbra rewardVideoAd show on main thread"); }
void ADInterface::OnAdVideoBarClick() { engine::Log::Info("CSJM_Vimbra rewardVideoAd bar click on main thread"); }
void ADInterface::OnVideoSkip() { engine::Log::Info("CSJM_Vimbra rewardVideoAd skip on main thread"); }
void ADInterface::OnVideoComplete() { engine::Log::Info("CSJM_Vimbra rewardVideoAd complete on main thread"); }
void ADInterface::OnVideoError() { engine::Log::Info("CSJM_Vimbra rewardVideoAd error on main thread"); }

// Clears showing_ so that PlayAD can start a show again, then loads the next ad ahead of time;
// LoadReward also disposes of the one just shown.
void ADInterface::OnAdClose() {
    engine::Log::Info("CSJM_Vimbra rewardVideoAd close on main thread");
    showing_ = false;
    LoadReward();
}

// Writes a log line only; the callback hears of a reward through OnRewardArrived.
void ADInterface::OnRewardVerify(bool verified, int amount, const std::string& name, int /*type*/,
                                 float /*proposal*/) {
    engine::Log::Info(util::text::FormatText("CSJM_Vimbra rewardVideoAd verify:{0} amount:{1} name:{2} on main thread",
                                             BoolText(verified), amount, name));
}

void ADInterface::OnRewardArrived(bool valid, int rewardType, const std::string& extraInfo) {
    engine::Log::Info(util::text::FormatText("CSJM_Vimbra OnRewardArrived verify:{0} rewardType:{1} extraInfo: {2} on main thread",
                                             BoolText(valid), rewardType, extraInfo));
    if (rewardedThisShow_) {
        engine::Log::Info("CSJM_Vimbra a second reward of one show is not reported");
        return;
    }
    // Set before the callback runs, so a further reward notice raised from within it is held back
    // too. ShowReward clears the flag for the next show.
    rewardedThisShow_ = true;
    if (m_luaCallback) m_luaCallback(true);
}

// Builds the simulated ad behaviour for the desktop from three settings. With none of them set,
// the name is "reward", the delay 0 and the start succeeds. An unknown name only logs a warning,
// and the other two settings are still read.
platform_sdk::DesktopAdOutcome DesktopAdOutcomeFromSettings() {
    platform_sdk::DesktopAdOutcome outcome;
    const std::string name = engine::Settings::GetString("ads.outcome", "reward");
    if (!platform_sdk::DesktopAdOutcome::KindFromName(name, &outcome.kind)) {
        engine::Log::Warning("ads.outcome: unknown outcome \"" + name +
                             "\" (reward, loadFails, closedBeforeReward, rewardAfterDelay); playing reward");
    }
    outcome.rewardDelay = engine::Settings::GetDouble("ads.rewardDelay", 0);
    outcome.startSucceeds = engine::Settings::GetBool("ads.startSucceeds", true);
    return outcome;
}
