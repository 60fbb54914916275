#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "log_capture.h"
#include "platform/sdk/rewarded_video_sdk.h"
#include "platform_fixture.h"

using platform_sdk::FakeRewardedVideoSdk;
using testing_support::LogCapture;

namespace {

class AdLua : public platformtest::PlatformLuaTest {
protected:
    void SetUp() override {
        PlatformLuaTest::SetUp();
        fake = std::make_shared<FakeRewardedVideoSdk>();
        platform_sdk::SetRewardedVideoSdk(fake);
        ASSERT_EQ(Run(R"LUA(
            calls = {}
            ad = ADInterface.GetInstance()
            ad:Init("901", "player-7")
            function record(ok) calls[#calls + 1] = tostring(ok) end
        )LUA"),
                  "");
        h.Frame();  // Start: the SDK is initialized and started
    }
    void TearDown() override {
        platform_sdk::SetRewardedVideoSdk(nullptr);
        PlatformLuaTest::TearDown();
    }
    std::string Calls() { return Eval("table.concat(calls, ',')"); }
    // The current load reports a loaded and cached ad.
    std::shared_ptr<FakeRewardedVideoSdk::Ad> Cache(size_t load) {
        auto a = std::make_shared<FakeRewardedVideoSdk::Ad>();
        fake->loads.at(load).listener->OnRewardVideoAdLoad(a);
        fake->loads.at(load).listener->OnRewardVideoCached(a);
        return a;
    }
    std::shared_ptr<FakeRewardedVideoSdk> fake;
};

TEST_F(AdLua, PlaysAnAdAndReportsTheRewardInTheRightOrder) {
    LogCapture log;
    ASSERT_TRUE(fake->start);
    EXPECT_TRUE(fake->config.mediation);
    fake->start(true, "ok");
    EXPECT_TRUE(log.Contains("CSJM_Vimbra sdk初始化结束：success: True, message: ok"));
    ASSERT_EQ(fake->loads.size(), 1u);
    EXPECT_EQ(fake->loads[0].slot.codeId, "901");
    EXPECT_EQ(fake->loads[0].slot.userId, "player-7");
    EXPECT_TRUE(fake->loads[0].slot.horizontal);

    // Not cached yet: false at once, and a new load.
    ASSERT_EQ(Run("ad:PlayAD(record)"), "");
    EXPECT_EQ(Calls(), "false");
    ASSERT_EQ(fake->loads.size(), 2u);

    // The first load's late notices belong to a disposed ad: ignored.
    auto stale = Cache(0);
    EXPECT_FALSE(ADInterface::GetInstance()->rewardedVideoAvailability);
    EXPECT_TRUE(stale->disposed);
    auto ad = Cache(1);
    EXPECT_EQ(Eval("ad.isnil"), "false");
    EXPECT_TRUE(ADInterface::GetInstance()->rewardedVideoAvailability);

    ASSERT_EQ(Run("ad:PlayAD(record)"), "");
    EXPECT_EQ(ad->shows, 1);
    ASSERT_EQ(Run("ad:PlayAD(record)"), "");  // while showing: not shown again
    EXPECT_EQ(ad->shows, 1);
    ad->listener->OnAdShow();
    ad->listener->OnRewardVerify(true, 10, "gold", 0, 1.0f);
    ad->listener->OnRewardArrived(false, 0, "{}");  // the flag is only logged
    ad->listener->OnRewardArrived(true, 0, "{}");   // a doubled notice rewards once
    EXPECT_EQ(Calls(), "false,true");
    EXPECT_TRUE(log.Contains("CSJM_Vimbra rewardVideoAd verify:True amount:10 name:gold on main thread"));
    EXPECT_TRUE(log.Contains("CSJM_Vimbra OnRewardArrived verify:False rewardType:0 extraInfo: {} on main thread"));
    ad->listener->OnAdClose();
    EXPECT_EQ(fake->loads.size(), 3u);  // the next ad is prepared
    EXPECT_FALSE(ADInterface::GetInstance()->rewardedVideoAvailability);

    // Closed before the reward: no call; a non-function stores no callback.
    auto next = Cache(2);
    ASSERT_EQ(Run("ad:PlayAD(42)"), "");
    next->listener->OnAdClose();
    next->listener->OnRewardArrived(true, 0, "{}");
    EXPECT_EQ(Calls(), "false,true");
}

TEST_F(AdLua, ShowWithoutAnAdLogsAndLoadErrorsKeepItUnavailable) {
    LogCapture log;
    ASSERT_EQ(Run("ad:ShowReward()"), "");
    EXPECT_TRUE(log.Contains("CSJM_Vimbra 请先加载广告"));
    ASSERT_EQ(Run("ad:LoadReward()"), "");
    fake->loads.back().listener->OnError(20001, "no fill");
    EXPECT_TRUE(log.Contains("CSJM_Vimbra OnRewardError:no fill"));
    ASSERT_EQ(Run("ad:PlayAD(record)"), "");
    EXPECT_EQ(Calls(), "false");
}

// The desktop stand-in plays what the settings say; its notices come on later frames.
TEST_F(AdLua, DesktopStandInOutcomes) {
    struct Case {
        const char* outcome;
        const char* calls;  // after PlayAD before the cache, then PlayAD again
        bool loads;
    };
    const Case cases[] = {
        {"reward", "false,true", true},
        {"rewardAfterDelay", "false,true", true},
        {"closedBeforeReward", "false", true},
        {"loadFails", "false,false", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        engine::Settings::Set({{"ads", {{"outcome", c.outcome}, {"rewardDelay", 2.0}}}});
        platform_sdk::SetRewardedVideoSdk(
            std::make_shared<platform_sdk::DesktopRewardedVideoSdk>(DesktopAdOutcomeFromSettings()));
        ADInterface::GetInstance()->LoadReward();  // forget the previous case's ad
        ASSERT_EQ(Run("calls = {} ad:PlayAD(record)"), "");
        EXPECT_EQ(Calls(), "false");  // at once, inside the call
        h.Frames(3);
        EXPECT_EQ(ADInterface::GetInstance()->rewardedVideoAvailability, c.loads);
        ASSERT_EQ(Run("ad:PlayAD(record)"), "");
        h.Frames(3);
        if (std::string(c.outcome) == "rewardAfterDelay") {
            EXPECT_EQ(Calls(), "false");  // not before the delay
            h.FramesFor(2.1);
        } else {
            h.Frames(3);
        }
        EXPECT_EQ(Calls(), c.calls);
    }
}

}  // namespace
