/*
 * Keeps callbacks in a queue sorted by due time, so Run takes from the front and stops at the
 * first one not yet due.
 */
#include "platform/sdk/notice_queue.h"

#include <algorithm>

namespace platform_sdk {

void NoticeQueue::Post(double due, std::function<void()> notice) {
    // Stable by due time: equal times keep their posting order.
    auto it = std::upper_bound(notices_.begin(), notices_.end(), due,
                               [](double d, const Notice& n) { return d < n.due; });
    notices_.insert(it, Notice{due, std::move(notice)});
}

void NoticeQueue::PostAfter(double delay, std::function<void()> notice) {
    Post(now_ + std::max(delay, 0.0) + 1e-9, std::move(notice));
}

void NoticeQueue::Run(double now) {
    now_ = std::max(now_, now);
    // The due notices leave the queue before the first one runs, because a callback that posts
    // would change the deque being looped over.
    std::deque<Notice> due;
    while (!notices_.empty() && notices_.front().due <= now_) {
        due.push_back(std::move(notices_.front()));
        notices_.pop_front();
    }
    for (auto& n : due) n.run();
}

}  // namespace platform_sdk
