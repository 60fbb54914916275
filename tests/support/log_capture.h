#pragma once
// Collects the engine log's messages for a test while it lives.
#include <string>
#include <vector>

#include "engine/log/log.h"

namespace testing_support {

class LogCapture {
public:
    // quiet: the terminal sink stays off while the capture lives.
    explicit LogCapture(bool quiet = false) : quiet_(quiet) {
        engine::Log::SetMainThread();
        if (quiet_) engine::Log::SetConsole(false);
        id_ = engine::Log::AddListener([this](const engine::LogMessage& m) {
            lines.push_back(m.text);
            if (m.type == engine::LogType::Error) errors.push_back(m.text);
        });
    }
    ~LogCapture() {
        engine::Log::RemoveListener(id_);
        if (quiet_) engine::Log::SetConsole(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whether a message (from any thread, once delivered) contains s.
    bool Contains(const std::string& s) {
        engine::Log::DispatchPending();
        for (auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
    std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
    std::string All() const {
        std::string s;
        for (auto& l : lines) s += l + "\n";
        return s;
    }

    std::vector<std::string> lines;   // every level
    std::vector<std::string> errors;  // errors only

private:
    bool quiet_;
    int id_ = 0;
};

}  // namespace testing_support
