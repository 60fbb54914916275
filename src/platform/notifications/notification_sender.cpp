/*
 * Turns a script's date text into a Unix time in the configured zone and passes notifications that
 * are still in the future to the process's local notification service. SendNotification parses,
 * converts and compares with the clock before it builds anything, so a bad or past time never
 * reaches the service. The clock and the zone are function statics shared by the whole process,
 * and SetClock or SetZone takes effect from the next call. Init belongs before the first send,
 * because each notification names the channel it registers.
 */
#include "platform/notifications/notification_sender.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "engine/core/singleton.h"
#include "engine/log/log.h"
#include "platform/sdk/local_notifications.h"
#include "services/datetime/time_zone.h"
#include "util/text/format.h"
#include "util/text/number.h"
#include "util/text/strings.h"

namespace {

std::function<int64_t()>& Clock() {
    static std::function<int64_t()> clock;
    return clock;
}

std::string& Zone() {
    static std::string zone;
    return zone;
}

int64_t NowUnixSeconds() {
    // An unset clock is an empty std::function, which throws when called, so the system clock
    // stands in. Setting an empty function brings the system clock back.
    if (Clock()) return Clock()();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "y|m|d|h|min|s[|...]" as a local time; an error text when it does not parse.
std::optional<datetime::CivilTime> ParseTime(const std::string& timeStr, std::string* error) {
    auto parts = util::text::Split(timeStr, '|');
    if (parts.size() < 6) {
        *error = "needs six parts year|month|day|hour|minute|second";
        return std::nullopt;
    }
    int values[6];
    for (int i = 0; i < 6; ++i) {
        // Only the integer form is checked here, not the range: "2024|13|1|8|0|0" passes and is
        // left to the zone conversion.
        auto v = util::text::ParseInt32(parts[i]);
        if (!v) {
            *error = "part " + std::to_string(i + 1) + " \"" + std::string(parts[i]) + "\" is not an integer";
            return std::nullopt;
        }
        values[i] = *v;
    }
    return datetime::CivilTime{values[0], values[1], values[2], values[3], values[4], values[5]};
}

}  // namespace

NotificationSender* NotificationSender::GetInstance() { return engine::InstanceIn(m_Instance, "NotificationSender"); }

void NotificationSender::Awake() { engine::RecordInstance(m_Instance, this); }

void NotificationSender::OnDestroy() { engine::ForgetInstance(m_Instance, this); }

void NotificationSender::SetClock(std::function<int64_t()> nowUnixSeconds) { Clock() = std::move(nowUnixSeconds); }
void NotificationSender::SetZone(std::string zoneId) { Zone() = std::move(zoneId); }

int32_t NotificationSender::BadgeFromNumber(double value) {
    // NaN and both ends must be handled before the cast, since casting a double outside the int32
    // range is undefined. For example -2.7 becomes -2 and 3e9 becomes 2147483647.
    if (std::isnan(value)) return 0;
    value = std::trunc(value);
    if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The instance lives for the process, so the channel is registered once.
void NotificationSender::Init(const std::string& channelName) {
    // A later call with another name is ignored. The flag is set only after RegisterChannel
    // returns, so an exception there leaves Init free to run again.
    if (isInitialized) return;
    platform_sdk::NotificationChannel channel;
    channel.id = "channel_id";
    channel.name = channelName;
    channel.description = "Generic notifications";
    platform_sdk::GetLocalNotificationService().RegisterChannel(channel);
    isInitialized = true;
    engine::Log::Info("NotificationSender Init");
}

void NotificationSender::SendNotification(const std::string& title, const std::string& message,
                                          const std::string& timeStr, int32_t badge) {
    engine::Log::Info(util::text::FormatText("NotificationSender SendNotification {0}  {1}  {2},  {3}", title, message,
                                             badge, timeStr));
    std::string error;
    auto time = ParseTime(timeStr, &error);
    std::optional<int64_t> fire;
    if (time) {
        try {
            fire = datetime::LocalToUnixSeconds(Zone(), *time);
        } catch (const std::invalid_argument& e) {
            error = e.what();
        }
        // The conversion can also come back empty without throwing; a text caught from an
        // exception is kept.
        if (!fire && error.empty()) error = "no such date or time";
    }
    if (!fire) {
        engine::Log::Error("NotificationSender SendNotification: time \"" + timeStr + "\": " + error +
                           "; nothing scheduled");
        return;
    }
    // A moment equal to now counts as past and is dropped without a log line: with the clock at
    // 1000, 1000 is dropped and 1001 is scheduled.
    if (*fire <= NowUnixSeconds()) return;
    platform_sdk::LocalNotification n;
    n.title = title;
    n.text = message;
    n.badge = badge;
    n.fireTime = *fire;
    // Must stay the same id that Init registers.
    n.channelId = "channel_id";
    platform_sdk::GetLocalNotificationService().SendNotification(n);
}

void NotificationSender::CancelAllNotifications() { platform_sdk::GetLocalNotificationService().CancelAllNotifications(); }
