/*
 * Puts crash reporting behind an interface whose recording base turns each call into one JSON
 * object and hands it to Record. The desktop and fake reporters differ only in where that object
 * ends up, a file or a vector. Init sets the base's started flag, which decides whether later
 * calls are marked as dropped.
 */
#pragma once
// The crash-reporting SDK as the shell uses it. Calls before Init reach a reporter that has not
// started: the desktop stand-in records them as dropped.
//
// DesktopCrashReporter writes JSON lines ({"call":"init",..}, {"call":"set_user_id",..},
// {"call":"report_exception",..}, {"call":..,"dropped":true}); FakeCrashReporter records them.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sdk/json_lines.h"

namespace platform_sdk {

struct CrashReporterDefaults {
    std::string channel;
    std::string version;
    std::string userId;
    int initDelay = 0;
};

class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    virtual void ConfigureDefaults(const CrashReporterDefaults& defaults) = 0;
    virtual void SetDebugMode(bool debug) = 0;
    virtual void Init(const std::string& appId) = 0;
    virtual void EnableExceptionHandler() = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void ReportException(const std::string& name, const std::string& message, const std::string& stack) = 0;
};

class RecordingCrashReporter : public CrashReporter {
public:
    void ConfigureDefaults(const CrashReporterDefaults& d) override;
    void SetDebugMode(bool debug) override;
    void Init(const std::string& appId) override;
    void EnableExceptionHandler() override;
    void SetUserId(const std::string& userId) override;
    void ReportException(const std::string& name, const std::string& message, const std::string& stack) override;
    bool started() const { return started_; }

protected:
    // Receives dropped records too, so a reader must look at the mark. The record comes by value
    // and may be moved from.
    virtual void Record(nlohmann::ordered_json record) = 0;

private:
    // needsStart is true for the calls that count only after Init: the exception handler, the user
    // id and the reports.
    void Call(nlohmann::ordered_json record, bool needsStart);
    bool started_ = false;
};

class DesktopCrashReporter : public RecordingCrashReporter {
public:
    explicit DesktopCrashReporter(std::string path) : file_(std::move(path)) {}

protected:
    void Record(nlohmann::ordered_json record) override { file_.Append(std::move(record)); }

private:
    JsonLinesFile file_;
};

class FakeCrashReporter : public RecordingCrashReporter {
public:
    std::vector<nlohmann::ordered_json> records;

protected:
    void Record(nlohmann::ordered_json record) override { records.push_back(std::move(record)); }
};

// The reference does not own the reporter. Fetch it again after SetCrashReporter, which may
// destroy the old one.
CrashReporter& GetCrashReporter();
// After nullptr, the next GetCrashReporter builds a new DesktopCrashReporter that has not been
// started.
void SetCrashReporter(std::shared_ptr<CrashReporter> reporter);

}  // namespace platform_sdk
