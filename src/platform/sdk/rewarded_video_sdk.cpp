/*
 * Imitates a rewarded-video SDK by queueing the listener calls that the chosen outcome calls for.
 * A load queues either an error or a new ad, showing that ad queues its events, and Poll hands
 * them out as they fall due. Loads, ads and the start callback share one queue, so notices with
 * equal due times come out in the order they were posted. The process-wide instance is created on
 * first use and can be replaced.
 */
#include "platform/sdk/rewarded_video_sdk.h"

#include <algorithm>

namespace platform_sdk {

bool DesktopAdOutcome::KindFromName(const std::string& name, Kind* kind) {
    static const std::pair<const char*, Kind> kNames[] = {{"reward", Kind::Reward},
                                                          {"loadFails", Kind::LoadFails},
                                                          {"closedBeforeReward", Kind::ClosedBeforeReward},
                                                          {"rewardAfterDelay", Kind::RewardAfterDelay}};
    for (const auto& [n, k] : kNames) {
        if (name == n) {
            *kind = k;
            return true;
        }
    }
    return false;
}

namespace {

// Holds its SDK weakly: an ad outliving a replaced SDK shows nothing.
class DesktopAd : public RewardVideoAd {
public:
    DesktopAd(std::weak_ptr<DesktopRewardedVideoSdk> sdk, int id) : sdk_(std::move(sdk)), id_(id) {}
    void SetRewardAdInteractionListener(std::shared_ptr<RewardAdInteractionListener> listener) override {
        listener_ = std::move(listener);
    }
    void ShowRewardVideoAd() override {
        auto sdk = sdk_.lock();
        if (disposed_ || !listener_ || !sdk) return;
        // The queued notices hold their own reference to the listener, so a Dispose after this
        // call does not take back events already posted.
        auto l = listener_;
        auto kind = sdk->outcome().kind;
        sdk->Post([l] { l->OnAdShow(); });
        if (kind == DesktopAdOutcome::Kind::ClosedBeforeReward) {
            sdk->Post([l] { l->OnVideoSkip(); });
            sdk->Post([l] { l->OnAdClose(); });
            return;
        }
        // With RewardAfterDelay and a rewardDelay of 5, OnAdShow is due at the next Poll, while
        // completion, reward and close fall due 5 seconds after the last Poll's time, in the order
        // posted here.
        const double delay = kind == DesktopAdOutcome::Kind::RewardAfterDelay ? sdk->outcome().rewardDelay : 0;
        const std::string extra = "{\"ad\":\"desktop-" + std::to_string(id_) + "\"}";
        sdk->Post([l] { l->OnVideoComplete(); }, delay);
        sdk->Post([l] { l->OnRewardVerify(true, 1, "reward", 0, 1.0f); }, delay);
        sdk->Post([l, extra] { l->OnRewardArrived(true, 0, extra); }, delay);
        sdk->Post([l] { l->OnAdClose(); }, delay);
    }
    void Dispose() override {
        disposed_ = true;
        listener_.reset();
    }

private:
    std::weak_ptr<DesktopRewardedVideoSdk> sdk_;
    int id_;
    bool disposed_ = false;
    std::shared_ptr<RewardAdInteractionListener> listener_;
};

}  // namespace

void DesktopRewardedVideoSdk::Post(std::function<void()> notice, double delay) {
    queue_.PostAfter(delay, std::move(notice));
}

void DesktopRewardedVideoSdk::Start(StartCallback done) {
    if (!done) return;
    const bool ok = outcome_.startSucceeds;
    Post([done, ok, appId = config_.appId] {
        done(ok, ok ? "desktop ad stand-in started (app " + appId + ")" : "desktop ad stand-in: start refused");
    });
}

void DesktopRewardedVideoSdk::LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener) {
    if (!listener) return;
    if (outcome_.kind == DesktopAdOutcome::Kind::LoadFails) {
        Post([listener, code = slot.codeId] { listener->OnError(40001, "no ad to show for code " + code); });
        return;
    }
    // weak_from_this is empty unless a shared_ptr owns this SDK, and an ad made without one
    // returns from ShowRewardVideoAd without posting a notice.
    auto ad = std::make_shared<DesktopAd>(weak_from_this(), nextAd_++);
    Post([listener, ad] { listener->OnRewardVideoAdLoad(ad); });
    Post([listener, ad] { listener->OnRewardVideoCached(ad); });
}

void DesktopRewardedVideoSdk::Poll(double now) { queue_.Run(now); }

namespace {

std::shared_ptr<RewardedVideoSdk>& Current() {
    static std::shared_ptr<RewardedVideoSdk> sdk = std::make_shared<DesktopRewardedVideoSdk>();
    return sdk;
}

}  // namespace

// The reference owns nothing, so fetch it again after SetRewardedVideoSdk, which may destroy the
// SDK it named.
RewardedVideoSdk& GetRewardedVideoSdk() { return *Current(); }

void SetRewardedVideoSdk(std::shared_ptr<RewardedVideoSdk> sdk) {
    Current() = sdk ? std::move(sdk) : std::make_shared<DesktopRewardedVideoSdk>();
}

}  // namespace platform_sdk
