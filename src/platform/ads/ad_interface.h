#pragma once
// ADInterface: rewarded video ads for the scripts. Starts the ad SDK when the engine starts the
// behaviour (with the setting ecglobal.CSJ_AppID, mediation on), keeps one rewarded video loaded in
// advance, shows it on PlayAD, reloads after every close, and tells the Lua callback:
//   false  at once inside PlayAD when no ad was ready (a new one is loading);
//   true   later, when the SDK reports the reward as arrived (whatever its valid flag says).
// A shown ad closed, skipped or failing before the reward gives no call at all.
//
// Each load and each show is tagged: notices of an earlier load (its ad disposed by a newer
// LoadReward) or of an earlier show are logged as stale and ignored, so a late "cached" never marks
// a dead ad ready. PlayAD while an ad is showing keeps the new callback but does not show again,
// and a show rewards its callback at most once.
//
// The SDK's notices arrive on the main thread in Update (RewardedVideoSdk::Poll).
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "platform/sdk/rewarded_video_sdk.h"

class ADInterface : public engine::Behaviour {
public:
    using Callback = std::function<void(bool rewarded)>;

    static inline ADInterface* m_Instance = nullptr;

    std::string codeID;
    std::string userID;
    bool rewardedVideoAvailability = false;
    std::shared_ptr<platform_sdk::RewardVideoAd> rewardAd;
    Callback m_luaCallback;  // replaced by each PlayAD, never cleared

    static ADInterface* GetInstance();

    void Init(const std::string& codeId, const std::string& userId);
    void PlayAD(Callback callback);
    void LoadReward();
    void ShowReward();
    bool IsShowing() const { return showing_; }

    // The SDK's listener calls (the current load's and show's; also reachable from scripts).
    void SdkInitCallback(bool success, const std::string& message);
    void OnError(int code, const std::string& message);
    void OnRewardVideoAdLoad(std::shared_ptr<platform_sdk::RewardVideoAd> ad);
    void OnExpressRewardVideoAdLoad(std::shared_ptr<platform_sdk::RewardVideoAd> ad) {}
    void OnRewardVideoCached();
    void OnRewardVideoCached(std::shared_ptr<platform_sdk::RewardVideoAd> ad);
    void OnAdShow();
    void OnAdVideoBarClick();
    void OnAdClose();
    void OnVideoSkip();
    void OnVideoComplete();
    void OnVideoError();
    void OnRewardVerify(bool verified, int amount, const std::string& name, int type, float proposal);
    void OnRewardArrived(bool valid, int rewardType, const std::string& extraInfo);

    std::string_view TypeName() const override { return "ADInterface"; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    class LoadListener;
    class ShowListener;
    int loadTag_ = 0;
    int showTag_ = 0;
    bool showing_ = false;
    bool rewardedThisShow_ = false;
};

// The desktop stand-in from the settings: "ads.outcome" ("reward", "loadFails",
// "closedBeforeReward", "rewardAfterDelay"), "ads.rewardDelay" (seconds), "ads.startSucceeds".
// An unknown outcome name logs a warning and plays "reward".
platform_sdk::DesktopAdOutcome DesktopAdOutcomeFromSettings();
