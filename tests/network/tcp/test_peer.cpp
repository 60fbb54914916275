/*
 * Plays the server's side of a connection with plain sockets on the loopback address. A Server
 * listens on a port chosen by the kernel, and Accept wraps each connection in a Peer, which owns
 * the descriptor and closes it when destroyed. Reading polls against a deadline, so a silent
 * client cannot hang a test, while writing blocks until the kernel has taken every byte. Frame
 * builds the bytes that tests send through a Peer or push into a buffer.
 */
#include "test_peer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

Peer::~Peer() { Close(); }

Bytes Peer::Read(std::size_t n, int timeoutMs) {
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> buf(65536);
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again; the check of the time left ends the
        // loop.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        // The request is capped at what is still wanted, so bytes beyond n stay in the socket for
        // the next Read.
        const ssize_t r = ::recv(fd_, buf.data(), std::min(buf.size(), n - out.size()), 0);
        if (r <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + r);
    }
    return out;
}

bool Peer::WaitEof(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        // Data that arrives before the end is thrown away, and an error such as a reset counts as
        // the end too.
        if (r <= 0) return true;
    }
}

void Peer::Write(const Bytes& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // send may take only part of the data, hence the offset. Without MSG_NOSIGNAL, writing to
        // a closed connection would raise SIGPIPE and end the test process instead of throwing.
        const ssize_t w = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (w <= 0) throw std::runtime_error(std::string("peer write: ") + std::strerror(errno));
        off += static_cast<std::size_t>(w);
    }
}

void Peer::WriteByteByByte(const Bytes& bytes, int pauseMs) {
    for (std::uint8_t b : bytes) {
        Write(Bytes{b});
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

void Peer::Close() {
    if (fd_ >= 0) ::close(fd_);
    // With -1 stored, the destructor does nothing after an explicit Close. Closing the old number
    // twice could hit a descriptor opened since.
    fd_ = -1;
}

void Peer::Reset() {
    if (fd_ < 0) return;
    // Lingering switched on with a time of zero makes close send RST instead of the normal FIN.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
}

void Peer::WriteUrgent(std::uint8_t b) {
    if (::send(fd_, &b, 1, MSG_OOB | MSG_NOSIGNAL) != 1) throw std::runtime_error(std::string("peer urgent: ") + std::strerror(errno));
}

HangingServer::HangingServer() {
    for (int i = 0; i < 4; ++i) {
        // The sockets are non-blocking because some of these connects may get no answer, and
        // connect would then wait here.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(server_.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers_.push_back(fd);
    }
    // The handshakes run in the kernel after connect returns; the pause lets them fill the queue
    // before a test connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

HangingServer::~HangingServer() {
    for (int fd : fillers_) ::close(fd);
}

Server::Server(int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    // sin_port stays 0, so the kernel picks a free port, and getsockname below reads back which
    // one.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0)
        throw std::runtime_error(std::string("test server: ") + std::strerror(errno));
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

Server::~Server() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<Peer> Server::Accept(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return nullptr;
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return nullptr;
    return std::make_unique<Peer>(c);
}

Bytes Frame(int protoId, const Bytes& body) {
    const std::size_t len = body.size() + 4;
    // The low byte comes first: a 3-byte body gives a length of 7, written as 7, 0.
    Bytes f{static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>((len >> 8) & 0xFF),
            static_cast<std::uint8_t>(protoId & 0xFF), static_cast<std::uint8_t>((protoId >> 8) & 0xFF)};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace nettest
