#include "network/tcp/wakeup.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Network {

Waker::Waker() {
    m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

Waker::~Waker() {
    if (m_fd >= 0) ::close(m_fd);
}

// Every wake writes: a flag to skip writes while one is pending can lose a wake when it is set
// again between the drain's read and its reset.
void Waker::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(m_fd, &one, sizeof one);  // fails only when the counter is full
}

void Waker::Drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t r = ::read(m_fd, &count, sizeof count);
}

bool ReceiveBacklog::Paused() {
    if (m_paused.load()) return true;
    // Paused once another event would not fit, so frames left uncut always mean a pause.
    if (m_bytes.load() + kEventCost <= kHighMark) return false;
    m_paused.store(true);
    // A release that ran before the store saw no pause to lift: lift it here.
    if (m_bytes.load() < kLowMark && m_paused.exchange(false)) return false;
    return true;
}

std::int64_t ReceiveBacklog::Room() const {
    const std::int64_t room = kHighMark - m_bytes.load();
    return room > 0 ? room : 0;
}

void ReceiveBacklog::Release(std::int64_t bytes) {
    const std::int64_t after = m_bytes.fetch_sub(bytes) - bytes;
    if (after < kLowMark && m_paused.load() && m_paused.exchange(false) && m_waker) m_waker->Wake();
}

}  // namespace Network
