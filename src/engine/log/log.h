#pragma once
// The engine log: five levels, a stack trace text per message, a terminal and file sink, listeners.
// Any thread may write. Listeners run on the main thread only: messages written on other threads
// are queued and handed to the listeners by DispatchPending(), which the frame loop calls.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Numbering follows the engine convention the scripts see (Error = 0 ... Exception = 4).
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);  // "Error", "Assert", "Warning", "Log", "Exception"

struct LogMessage {
    LogType type = LogType::Log;
    std::string text;
    std::string stackTrace;
};

class Log {
public:
    using Listener = std::function<void(const LogMessage&)>;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Assertion(std::string_view text);
    static void Exception(std::string_view text, std::string_view stackTrace = {});
    static void Write(LogType type, std::string_view text, std::string_view stackTrace = {});

    // Listener ids start at 1. Removing an unknown id does nothing.
    static int AddListener(Listener listener);
    static void RemoveListener(int id);

    // Delivers messages written on other threads to the listeners (main thread only).
    static void DispatchPending();
    // The thread that calls this becomes the main thread (default: the first thread that logs).
    static void SetMainThread();

    // Sinks. The terminal sink is on by default; the file sink appends one line per message.
    static void SetConsole(bool enabled);
    static bool SetFile(const std::string& path);  // "" closes the file; false when it cannot be opened
    // Messages below this level are not printed (listeners still get them). Order: Log < Warning < Error.
    static void SetConsoleMinimum(LogType type);

    // Number of messages of a type written since start (for tests and the demo's summary).
    static long Count(LogType type);
};

}  // namespace engine
