#pragma once
// The network thread's wake-up and the per-connection bound on what waits for the main thread.
#include <atomic>
#include <cstdint>
#include <memory>

namespace Network {

// An eventfd in the network thread's poll set. Wake from any thread; the network thread drains it
// after its wait, before it takes the queued requests.
class Waker {
public:
    Waker();  // throws std::runtime_error when no eventfd can be made
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Wake();
    void Drain();
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// What one connection has handed to the main thread and the main thread has not yet taken (bodies
// plus a fixed cost per event). Above the high mark the network thread stops reading the socket
// (TCP then slows the server); it reads again once the main thread has brought it below the low mark.
class ReceiveBacklog {
public:
    static constexpr std::int64_t kHighMark = 1 << 20;
    static constexpr std::int64_t kLowMark = kHighMark / 4;
    static constexpr std::int64_t kEventCost = 128;  // an event, its allocation and its queue slot

    explicit ReceiveBacklog(std::shared_ptr<Waker> waker) : m_waker(std::move(waker)) {}

    // Network thread.
    void Add(std::int64_t bytes) { m_bytes.fetch_add(bytes); }
    bool Paused();
    std::int64_t Room() const;  // bytes that may still be queued before the high mark
    // Any thread (the event that carried the bytes is gone).
    void Release(std::int64_t bytes);
    std::int64_t Bytes() const { return m_bytes.load(); }

private:
    std::shared_ptr<Waker> m_waker;
    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<bool> m_paused{false};
};

}  // namespace Network
