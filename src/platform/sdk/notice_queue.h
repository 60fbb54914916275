#pragma once
// SDK notices waiting for the main thread: each is due at a time (real seconds); Run delivers the
// due ones in order. A notice posted while Run runs waits for the next Run, so a notice is never
// delivered inside the call that caused it.
#include <deque>
#include <functional>

namespace platform_sdk {

class NoticeQueue {
public:
    // Due times below `now` of the last Run are due at the next Run.
    void Post(double due, std::function<void()> notice);
    // Posts for the next Run at the earliest, `delay` seconds after the last Run's time.
    void PostAfter(double delay, std::function<void()> notice);
    void Run(double now);
    bool empty() const { return notices_.empty(); }
    double now() const { return now_; }

private:
    struct Notice {
        double due;
        std::function<void()> run;
    };
    std::deque<Notice> notices_;
    double now_ = 0;
};

}  // namespace platform_sdk
