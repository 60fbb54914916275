/*
 * Follows a notification from a Lua call to a fake service, with clock and time zone pinned so
 * that a local time text maps to one exact second. Separate tests cover the conversion of Lua
 * numbers to badges, local times around daylight saving changes, and the desktop service that
 * keeps its list in a file. Clock, zone and service are set globally, so the fixture sets them
 * before each script and takes them back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "log_capture.h"
#include "platform/sdk/local_notifications.h"
#include "platform_fixture.h"
#include "services/datetime/time_zone.h"
#include "temp_dir.h"

using platform_sdk::FakeLocalNotifications;
using testing_support::LogCapture;

namespace {

// 2030-06-01 12:00:00 in Shanghai (UTC+8, no daylight saving).
constexpr int64_t kNow = 1906516800;

class NotificationLua : public platformtest::PlatformLuaTest {
protected:
    void SetUp() override {
        PlatformLuaTest::SetUp();
        NotificationSender::SetZone("Asia/Shanghai");
        NotificationSender::SetClock([] { return kNow; });
        fake = std::make_shared<FakeLocalNotifications>();
        platform_sdk::SetLocalNotificationService(fake);
        ASSERT_EQ(Run("ns = NotificationSender.GetInstance()"), "");
    }
    void TearDown() override {
        platform_sdk::SetLocalNotificationService(nullptr);
        NotificationSender::SetClock(nullptr);
        NotificationSender::SetZone("");
        PlatformLuaTest::TearDown();
    }
    std::shared_ptr<FakeLocalNotifications> fake;
};

TEST_F(NotificationLua, SchedulesOnlyLaterTimesOnTheOneChannel) {
    LogCapture log;
    // The second Init adds no channel and does not rename the first.
    ASSERT_EQ(Run("ns:Init('Reminders') ns:Init('Other')"), "");
    ASSERT_EQ(fake->channels.size(), 1u);
    EXPECT_EQ(fake->channels[0].id, "channel_id");
    EXPECT_EQ(fake->channels[0].name, "Reminders");
    EXPECT_EQ(fake->channels[0].description, "Generic notifications");

    // Only the first is scheduled. Its text has two fields too many, which are ignored, and
    // 12:00:01 is kNow + 1. The second equals the current second, and a time has to be strictly
    // later to be sent.
    ASSERT_EQ(Run(R"LUA(
        ns:SendNotification("体力", "满了", "2030|6|1|12|0|1|extra|parts", 3.9)  -- one second later
        ns:SendNotification("now", "same second", "2030|6|1|12|0|0", 1)
        ns:SendNotification("past", "x", "2029|1|1|0|0|0", 1)
    )LUA"),
              "");
    ASSERT_EQ(fake->sent.size(), 1u);
    const auto& n = fake->sent[0];
    EXPECT_EQ(n.title, "体力");
    EXPECT_EQ(n.text, "满了");
    EXPECT_EQ(n.badge, 3);
    EXPECT_EQ(n.fireTime, kNow + 1);
    EXPECT_EQ(n.channelId, "channel_id");
    EXPECT_EQ(n.color, 0xFF0000FFu);
    EXPECT_TRUE(n.autoCancel);
    EXPECT_TRUE(log.Contains("NotificationSender Init"));
    EXPECT_TRUE(log.Contains("NotificationSender SendNotification 体力  满了  3,  2030|6|1|12|0|1|extra|parts"));

    ASSERT_EQ(Run("ns:CancelAllNotifications()"), "");
    EXPECT_EQ(fake->cancelAll, 1);
}

TEST_F(NotificationLua, BadTimeTextsLogAndScheduleNothing) {
    LogCapture log;
    // Each text breaks one rule: five fields instead of six, a field that is no number, 30
    // February, hour 24, and no text at all.
    for (const char* text : {"2030|6|1|12|0", "2030|6|x|12|0|0", "2030|2|30|12|0|0", "2030|6|1|24|0|0", ""}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(Run(std::string("ns:SendNotification('t', 'm', '") + text + "', 1)"), "");
        // One capture spans the loop, so the quoted text is what ties a message to its own case.
        EXPECT_TRUE(log.Contains(std::string("NotificationSender SendNotification: time \"") + text + "\""));
    }
    EXPECT_TRUE(fake->sent.empty());
}

TEST(NotificationBadge, CutTowardZeroAndClamped) {
    EXPECT_EQ(NotificationSender::BadgeFromNumber(3.9), 3);
    EXPECT_EQ(NotificationSender::BadgeFromNumber(-3.9), -3);
    // Out of range for int32_t, where a plain cast from double is undefined behaviour in C++.
    EXPECT_EQ(NotificationSender::BadgeFromNumber(1e20), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(NotificationSender::BadgeFromNumber(-1e20), std::numeric_limits<int32_t>::min());
    // NaN compares false with both limits, so clamping alone would not catch it.
    EXPECT_EQ(NotificationSender::BadgeFromNumber(std::nan("")), 0);
}

TEST(LocalTime, DaylightSavingGapsAndOverlapsFollowTheZone) {
    // New York, 2030-03-10 02:30 does not exist (02:00 -> 03:00): read as 03:30 EDT = 07:30 UTC.
    EXPECT_EQ(datetime::LocalToUnixSeconds("America/New_York", {2030, 3, 10, 2, 30, 0}), 1899356400 + 1800);
    // 2030-11-03 01:30 happens twice: the first, EDT (UTC-4) = 05:30 UTC.
    EXPECT_EQ(datetime::LocalToUnixSeconds("America/New_York", {2030, 11, 3, 1, 30, 0}), 1919914200);
    // 2030 is not a leap year. An impossible date gives an empty result, while an unknown zone
    // name throws.
    EXPECT_FALSE(datetime::LocalToUnixSeconds("Asia/Shanghai", {2030, 2, 29, 0, 0, 0}));
    EXPECT_THROW(datetime::LocalToUnixSeconds("Mars/Olympus", {2030, 1, 1, 0, 0, 0}), std::invalid_argument);
}

// The desktop list outlives the process and CancelAll empties it.
TEST(DesktopNotifications, ListPersistsAcrossInstancesAndClears) {
    testing_support::TempDir dir;
    // The "data" folder does not exist yet in the new directory; the service has to make it.
    const std::string file = (dir / "data/notifications.jsonl").string();
    platform_sdk::LocalNotification n;
    n.title = "a";
    n.fireTime = kNow;
    // Every call uses a new temporary instance, so the id 2 further down can only come from
    // counting what the file already holds.
    EXPECT_EQ(platform_sdk::DesktopLocalNotifications(file).SendNotification(n), 1);
    n.title = "b";
    EXPECT_EQ(platform_sdk::DesktopLocalNotifications(file).SendNotification(n), 2);
    const std::string text = testing_support::TempDir::Read(file);
    EXPECT_NE(text.find("\"title\":\"a\""), std::string::npos);
    // 12:00 in Shanghai is written as 04:00 UTC.
    EXPECT_NE(text.find("\"fireTimeUtc\":\"2030-06-01T04:00:00Z\""), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    platform_sdk::DesktopLocalNotifications(file).CancelAllNotifications();
    EXPECT_EQ(testing_support::TempDir::Read(file), "");
}

}  // namespace
