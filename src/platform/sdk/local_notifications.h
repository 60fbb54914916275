#pragma once
// The platform's local-notification service: one channel registered per application, notifications
// scheduled for an absolute time, all cancelled at once. Scheduled notifications outlive the process.
//
// DesktopLocalNotifications lists the notifications that are still scheduled in a JSON-lines file
// (one object per line: id, channel, title, text, badge, fireTime in Unix seconds, fireTimeUtc,
// color, autoCancel), kept across runs and rewritten atomically on each change; CancelAll empties
// it. FakeLocalNotifications records the calls for tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform_sdk {

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    enum class Importance { Default, High } importance = Importance::High;
    bool canBypassDnd = false;
    bool canShowBadge = true;
    bool enableLights = true;
    bool enableVibration = true;
    bool lockScreenPublic = true;
};

struct LocalNotification {
    std::string title;
    std::string text;
    int32_t badge = 0;
    int64_t fireTime = 0;              // Unix seconds
    uint32_t color = 0xFF0000FF;       // RGBA: opaque full red
    bool autoCancel = true;
    std::string channelId;
};

class LocalNotificationService {
public:
    virtual ~LocalNotificationService() = default;
    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    // The notification's id; 0 when the service refused it (the reason is logged).
    virtual int SendNotification(const LocalNotification& notification) = 0;
    virtual void CancelAllNotifications() = 0;
};

class DesktopLocalNotifications : public LocalNotificationService {
public:
    explicit DesktopLocalNotifications(std::string listFile) : file_(std::move(listFile)) {}
    void RegisterChannel(const NotificationChannel& channel) override;
    int SendNotification(const LocalNotification& notification) override;
    void CancelAllNotifications() override;

    const std::string& file() const { return file_; }

private:
    std::vector<std::string> ReadLines() const;
    bool WriteLines(const std::vector<std::string>& lines) const;
    std::string file_;
    std::vector<NotificationChannel> channels_;
};

class FakeLocalNotifications : public LocalNotificationService {
public:
    void RegisterChannel(const NotificationChannel& channel) override { channels.push_back(channel); }
    int SendNotification(const LocalNotification& n) override {
        sent.push_back(n);
        return static_cast<int>(sent.size());
    }
    void CancelAllNotifications() override { ++cancelAll; }

    std::vector<NotificationChannel> channels;
    std::vector<LocalNotification> sent;
    int cancelAll = 0;
};

// The process's service; a DesktopLocalNotifications over "notifications.jsonl" in the working
// folder until one is set (the shell sets one in the writable data folder). nullptr restores it.
LocalNotificationService& GetLocalNotificationService();
void SetLocalNotificationService(std::shared_ptr<LocalNotificationService> service);

}  // namespace platform_sdk
