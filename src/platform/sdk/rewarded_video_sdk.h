#pragma once
// The rewarded-video ad SDK as the shell uses it: initialize and start, load a rewarded video for an
// ad slot, show it, dispose it. Every notice (load results, show and reward events, the start's
// completion) reaches its listener on the main thread inside Poll(), never inside the call that
// caused it, as the SDK's main-thread delivery does on a device.
//
// DesktopRewardedVideoSdk plays an outcome chosen by a setting; FakeRewardedVideoSdk records what
// was asked and lets a test deliver any notice, stale and doubled ones included.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/notice_queue.h"

namespace platform_sdk {

struct AdSdkConfig {
    std::string appId;
    bool mediation = true;
};

struct AdSlot {
    std::string codeId;
    bool supportDeepLink = true;
    int imageWidth = 1920;
    int imageHeight = 1080;
    std::string userId;
    bool horizontal = true;
};

class RewardAdInteractionListener {
public:
    virtual ~RewardAdInteractionListener() = default;
    virtual void OnAdShow() = 0;
    virtual void OnAdVideoBarClick() = 0;
    virtual void OnAdClose() = 0;
    virtual void OnVideoSkip() = 0;
    virtual void OnVideoComplete() = 0;
    virtual void OnVideoError() = 0;
    virtual void OnRewardVerify(bool verified, int amount, const std::string& name, int type, float proposal) = 0;
    virtual void OnRewardArrived(bool valid, int rewardType, const std::string& extraInfo) = 0;
};

// A loaded rewarded video.
class RewardVideoAd {
public:
    virtual ~RewardVideoAd() = default;
    virtual void SetRewardAdInteractionListener(std::shared_ptr<RewardAdInteractionListener> listener) = 0;
    virtual void ShowRewardVideoAd() = 0;
    virtual void Dispose() = 0;
};

class RewardVideoAdListener {
public:
    virtual ~RewardVideoAdListener() = default;
    virtual void OnError(int code, const std::string& message) = 0;
    virtual void OnRewardVideoAdLoad(std::shared_ptr<RewardVideoAd> ad) = 0;
    virtual void OnExpressRewardVideoAdLoad(std::shared_ptr<RewardVideoAd> ad) = 0;
    virtual void OnRewardVideoCached() = 0;
    virtual void OnRewardVideoCached(std::shared_ptr<RewardVideoAd> ad) = 0;
};

class RewardedVideoSdk {
public:
    using StartCallback = std::function<void(bool success, const std::string& message)>;
    virtual ~RewardedVideoSdk() = default;
    virtual void Init(const AdSdkConfig& config) = 0;
    virtual void Start(StartCallback done) = 0;
    virtual void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener) = 0;
    // Delivers the notices that are due (main thread, once per frame). `now` is real seconds.
    virtual void Poll(double now) = 0;
};

// What the desktop stand-in's ads do.
struct DesktopAdOutcome {
    enum class Kind {
        Reward,               // loads, shows, completes, rewards, closes
        LoadFails,            // every load reports an error
        ClosedBeforeReward,   // loads and shows; closed before any reward
        RewardAfterDelay,     // as Reward, the reward `rewardDelay` seconds after the show
    };
    Kind kind = Kind::Reward;
    double rewardDelay = 0;
    bool startSucceeds = true;

    // "reward", "loadFails", "closedBeforeReward", "rewardAfterDelay"; false for another name.
    static bool KindFromName(const std::string& name, Kind* kind);
};

class DesktopRewardedVideoSdk : public RewardedVideoSdk, public std::enable_shared_from_this<DesktopRewardedVideoSdk> {
public:
    explicit DesktopRewardedVideoSdk(DesktopAdOutcome outcome = {}) : outcome_(outcome) {}
    void Init(const AdSdkConfig& config) override { config_ = config; }
    void Start(StartCallback done) override;
    void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener) override;
    void Poll(double now) override;

    // Posts a notice for the next Poll at the earliest, `delay` seconds after the last Poll.
    void Post(std::function<void()> notice, double delay = 0);
    const DesktopAdOutcome& outcome() const { return outcome_; }

private:
    DesktopAdOutcome outcome_;
    AdSdkConfig config_;
    NoticeQueue queue_;
    int nextAd_ = 1;
};

class FakeRewardedVideoSdk : public RewardedVideoSdk {
public:
    // A loaded ad of the fake: records shows and disposal.
    class Ad : public RewardVideoAd {
    public:
        void SetRewardAdInteractionListener(std::shared_ptr<RewardAdInteractionListener> l) override { listener = l; }
        void ShowRewardVideoAd() override { ++shows; }
        void Dispose() override { disposed = true; }
        std::shared_ptr<RewardAdInteractionListener> listener;
        int shows = 0;
        bool disposed = false;
    };
    struct Load {
        AdSlot slot;
        std::shared_ptr<RewardVideoAdListener> listener;
    };

    void Init(const AdSdkConfig& c) override { config = c; }
    void Start(StartCallback done) override { start = std::move(done); }
    void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener) override {
        loads.push_back({slot, std::move(listener)});
    }
    void Poll(double now) override { queue.Run(now); }

    AdSdkConfig config;
    StartCallback start;
    std::vector<Load> loads;
    NoticeQueue queue;  // a test may post notices here for the next Poll
};

// The process's ad SDK (a DesktopRewardedVideoSdk until one is set). Setting nullptr restores it.
RewardedVideoSdk& GetRewardedVideoSdk();
void SetRewardedVideoSdk(std::shared_ptr<RewardedVideoSdk> sdk);

}  // namespace platform_sdk
