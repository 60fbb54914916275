/*
 * Appends length, protocol id and body to a stream; a 10-byte body gives a length field of 14.
 */
#include "network/tcp/frame.h"

namespace Network {

void AppendFrame(Message::MessageStream& out, std::int64_t protoId, const std::uint8_t* body, std::int32_t size) {
    out.reserve(out.size() + kFrameHeaderSize + size);
    out.push_ushort(size + kFrameHeaderSize);
    out.push_ushort(protoId);
    out.push_bytes(body, size);
}

}  // namespace Network
