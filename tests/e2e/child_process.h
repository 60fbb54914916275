#pragma once
// A child process (the real ecshell binary) with its standard output and error collected by a
// thread, so the child never blocks on a full pipe while the test waits for something else.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class ChildProcess {
public:
    // Starts program with args in cwd; its output goes to output().
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd);
    ~ChildProcess();  // kills a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits until the output contains text (true) or the time is up or the child ended (false).
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // Waits until pred() holds, checking every 10 ms; false when the time is up.
    static bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
    // Waits for the end: the exit code, 128 + n for signal n, -1 when the time is up.
    int Wait(std::chrono::milliseconds timeout);
    void Signal(int sig);
    bool running();
    std::string output() const;

private:
    void Reader();
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    bool eof_ = false;
    std::string output_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread reader_;
};

// How often part occurs in text.
size_t CountOf(const std::string& text, const std::string& part);

}  // namespace e2e
