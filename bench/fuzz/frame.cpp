// libFuzzer target: arbitrary bytes, cut into arbitrary reads, through a connection's frame extraction.
// Checks the frames against a plain reference parse of the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/log/log.h"
#include "network/tcp/network_event_mgr.h"
#include "network/tcp/tcp_connect.h"

namespace {

struct RefFrame {
    int proto;
    std::vector<std::uint8_t> body;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Byte 0 picks the read size pattern; the rest is the wire.
    const std::size_t step = 1 + data[0] % 97;
    const std::uint8_t* wire = data + 1;
    const std::size_t n = size - 1;

    std::vector<RefFrame> expected;
    bool expectError = false;
    std::size_t off = 0;
    while (n - off > 3) {
        const int length = wire[off] | (wire[off + 1] << 8);
        if (length < 4) {
            expectError = true;
            break;
        }
        if (n - off < static_cast<std::size_t>(length)) break;
        expected.push_back({wire[off + 2] | (wire[off + 3] << 8),
                            std::vector<std::uint8_t>(wire + off + 4, wire + off + length)});
        off += static_cast<std::size_t>(length);
    }

    NetworkEventMgr mgr;
    auto conn = std::make_shared<Network::TCPConnect>(mgr.ConnectMgr(), 1, "127.0.0.1", 1, nullptr);
    conn->SetState(Network::TCPConnect::ConnectState::connected);
    std::vector<RefFrame> got;
    bool gotError = false;
    for (std::size_t pos = 0; pos < n && !gotError; pos += step) {
        const std::size_t chunk = std::min(step, n - pos);
        conn->RecvBuffer().push_bytes(wire + pos, static_cast<std::int32_t>(chunk));
        conn->Parse();
        for (auto& ev : mgr.PopAllPassiveEvent()) {
            if (auto* m = dynamic_cast<Network::NetworkEvent_ReceivedMessage*>(ev.get()))
                got.push_back({m->m_iProtoID, m->m_msg});
            else
                gotError = true;
        }
        if (conn->RecvBuffer().size() > 65535 + 96) std::abort();  // never holds more than one frame plus a read
    }
    if (gotError != expectError || got.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i].proto != expected[i].proto || got[i].body != expected[i].body) std::abort();
    return 0;
}
