#pragma once
// Collects the engine log lines written while it lives (console output off meanwhile).
#include <string>
#include <vector>

#include "engine/log/log.h"

class LogCapture {
public:
    LogCapture() {
        engine::Log::SetMainThread();
        engine::Log::SetConsole(false);
        id_ = engine::Log::AddListener([this](const engine::LogMessage& m) {
            lines.push_back(m.text);
            if (m.type == engine::LogType::Error) errors.push_back(m.text);
        });
    }
    ~LogCapture() {
        engine::Log::RemoveListener(id_);
        engine::Log::SetConsole(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;   // every level
    std::vector<std::string> errors;  // errors only

private:
    int id_ = 0;
};
