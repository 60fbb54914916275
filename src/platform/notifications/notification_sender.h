#pragma once
// NotificationSender: local notifications for the scripts. Init(channelName) registers the one
// channel "channel_id" on the first call; SendNotification schedules a notification for a local
// date and time given as "year|month|day|hour|minute|second" (later parts ignored), if that moment
// is later than now; CancelAllNotifications cancels every notification of the application.
//
// Times are read in the device's zone with its daylight-saving rules (datetime::LocalToUnixSeconds:
// a skipped time moves forward by the gap, a repeated one is its first occurrence). A time text that
// does not parse logs an error and schedules nothing. The badge is a Lua number cut toward zero and
// clamped to the 32-bit range (NaN is 0).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.h"

class NotificationSender : public engine::Behaviour {
public:
    static inline NotificationSender* m_Instance = nullptr;
    bool isInitialized = false;

    static NotificationSender* GetInstance();

    void Init(const std::string& channelName);
    void SendNotification(const std::string& title, const std::string& message, const std::string& timeStr,
                          int32_t badge);
    void CancelAllNotifications();

    // The wall clock (Unix seconds) and the device's zone ("" = the machine's), settable in tests.
    static void SetClock(std::function<int64_t()> nowUnixSeconds);
    static void SetZone(std::string zoneId);

    // A Lua number as the badge integer: cut toward zero, clamped to int32, NaN -> 0.
    static int32_t BadgeFromNumber(double value);

    std::string_view TypeName() const override { return "NotificationSender"; }
    void Awake() override;
    void OnDestroy() override;
};
