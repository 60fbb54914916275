/*
 * Keeps the desktop's scheduled notifications as JSON lines in a file. Sending reads the existing
 * lines, picks the next id, adds a record and rewrites the file as a whole; cancelling rewrites it
 * empty. Nothing here waits for a fire time or displays anything, and channels live in memory
 * only.
 */
#include "platform/sdk/local_notifications.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>

#include "util/file/atomic_file.h"

namespace platform_sdk {

namespace {

std::string UtcText(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // A year that does not fit std::tm gives an empty text; the record's fireTime still holds the
    // number.
    if (!gmtime_r(&t, &tm)) return {};
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

void DesktopLocalNotifications::RegisterChannel(const NotificationChannel& channel) {
    for (auto& c : channels_) {
        // Registering an id again replaces its channel in place, so ids stay unique in the list.
        if (c.id == channel.id) {
            c = channel;
            return;
        }
    }
    channels_.push_back(channel);
}

std::vector<std::string> DesktopLocalNotifications::ReadLines() const {
    std::vector<std::string> lines;
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return lines;
    std::vector<uint8_t> bytes;
    try {
        bytes = util::file::ReadFileBytes(file_);
    } catch (const std::filesystem::filesystem_error&) {
        return lines;
    }
    std::string line;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(b));
        }
    }
    // Keeps a last line that has no newline at its end.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool DesktopLocalNotifications::WriteLines(const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    std::error_code ec;
    auto folder = std::filesystem::path(file_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    return util::file::WriteFileAtomic(file_, text);
}

int DesktopLocalNotifications::SendNotification(const LocalNotification& n) {
    auto lines = ReadLines();
    int id = 1;
    for (const auto& l : lines) {
        // With exceptions off, a line that is not JSON yields a discarded value, which is_object
        // rejects. Such a line has no say in the id but is written back unchanged. With ids 1 and
        // 4 in the file, the new one is 5.
        auto j = nlohmann::json::parse(l, nullptr, /*allow_exceptions=*/false);
        if (j.is_object() && j.contains("id") && j["id"].is_number_integer()) id = std::max(id, j["id"].get<int>() + 1);
    }
    char color[16];
    std::snprintf(color, sizeof color, "#%08X", n.color);
    nlohmann::ordered_json j;
    j["id"] = id;
    j["channel"] = n.channelId;
    j["title"] = n.title;
    j["text"] = n.text;
    j["badge"] = n.badge;
    j["fireTime"] = n.fireTime;
    j["fireTimeUtc"] = UtcText(n.fireTime);
    j["color"] = color;
    j["autoCancel"] = n.autoCancel;
    // Replaces invalid UTF-8 in the title or text, where the default handler would throw.
    lines.push_back(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // 0 can stand for failure because ids start at 1.
    return WriteLines(lines) ? id : 0;
}

// With no lines left, the next notification gets id 1 again; registered channels are kept.
void DesktopLocalNotifications::CancelAllNotifications() { WriteLines({}); }

namespace {

std::shared_ptr<LocalNotificationService>& Current() {
    static std::shared_ptr<LocalNotificationService> service =
        std::make_shared<DesktopLocalNotifications>("notifications.jsonl");
    return service;
}

}  // namespace

LocalNotificationService& GetLocalNotificationService() { return *Current(); }

void SetLocalNotificationService(std::shared_ptr<LocalNotificationService> service) {
    // A null is replaced here so that GetLocalNotificationService can dereference without a check.
    Current() = service ? std::move(service) : std::make_shared<DesktopLocalNotifications>("notifications.jsonl");
}

}  // namespace platform_sdk
