#pragma once
// The analytics SDK as the shell uses it. Properties are JSON objects whose members keep their
// order; values are texts, integers, booleans, lists of texts, maps of texts or lists of such maps.
//
// DesktopAnalytics writes every call as a JSON line to a file ({"call":"track","event":..,
// "properties":{..}}, {"call":"user_set",..}, ...); FakeAnalytics records the calls for tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sdk/json_lines.h"

namespace platform_sdk {

using AnalyticsProperties = nlohmann::ordered_json;

class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;
    virtual void Start() = 0;  // with the SDK's own stored project configuration
    virtual void SetSuperProperties(const AnalyticsProperties& properties) = 0;
    virtual void EnableAutoTrack() = 0;  // application start, end, crash and install
    virtual void CalibrateTime(int64_t timestamp) = 0;
    virtual void Login(const std::string& accountId) = 0;
    virtual void Logout() = 0;
    virtual void Track(const std::string& event, const AnalyticsProperties& properties) = 0;
    virtual void UserSet(const AnalyticsProperties& properties) = 0;
    virtual void UserSetOnce(const AnalyticsProperties& properties) = 0;
};

// Every call as one record: {"call": name, ...the call's arguments}.
class RecordingAnalytics : public AnalyticsSdk {
public:
    void Start() override { Record({{"call", "start"}}); }
    void SetSuperProperties(const AnalyticsProperties& p) override { Record({{"call", "super_properties"}, {"properties", p}}); }
    void EnableAutoTrack() override { Record({{"call", "auto_track"}}); }
    void CalibrateTime(int64_t t) override { Record({{"call", "calibrate_time"}, {"timestamp", t}}); }
    void Login(const std::string& id) override { Record({{"call", "login"}, {"account_id", id}}); }
    void Logout() override { Record({{"call", "logout"}}); }
    void Track(const std::string& event, const AnalyticsProperties& p) override {
        Record({{"call", "track"}, {"event", event}, {"properties", p}});
    }
    void UserSet(const AnalyticsProperties& p) override { Record({{"call", "user_set"}, {"properties", p}}); }
    void UserSetOnce(const AnalyticsProperties& p) override { Record({{"call", "user_set_once"}, {"properties", p}}); }

protected:
    virtual void Record(nlohmann::ordered_json record) = 0;
};

class DesktopAnalytics : public RecordingAnalytics {
public:
    explicit DesktopAnalytics(std::string path) : file_(std::move(path)) {}

protected:
    void Record(nlohmann::ordered_json record) override { file_.Append(std::move(record)); }

private:
    JsonLinesFile file_;
};

class FakeAnalytics : public RecordingAnalytics {
public:
    std::vector<nlohmann::ordered_json> records;
    // The records of one call kind ("track", "user_set", ...).
    std::vector<nlohmann::ordered_json> Calls(const std::string& call) const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& r : records)
            if (r["call"] == call) out.push_back(r);
        return out;
    }

protected:
    void Record(nlohmann::ordered_json record) override { records.push_back(std::move(record)); }
};

// The process's SDK; a DesktopAnalytics over "analytics.jsonl" in the working folder until one is set
// (the shell sets one in the writable data folder). nullptr restores it.
AnalyticsSdk& GetAnalyticsSdk();
void SetAnalyticsSdk(std::shared_ptr<AnalyticsSdk> sdk);

}  // namespace platform_sdk
