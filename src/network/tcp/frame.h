#pragma once
// The TCP frame: u16 length (whole frame, header included), u16 protocol id, body. Little-endian.
#include <cstdint>
#include <limits>
#include <string>

#include "network/tcp/message_stream.h"

namespace Network {

constexpr std::int32_t kFrameHeaderSize = 4;
constexpr std::int32_t kMaxFrameSize = 65535;
constexpr std::int32_t kMaxBodySize = kMaxFrameSize - kFrameHeaderSize;

// Appends one frame. The protocol id contributes its low 16 bits. The caller checks the body size.
void AppendFrame(Message::MessageStream& out, std::int64_t protoId, const std::uint8_t* body, std::int32_t size);

struct FrameParseResult {
    std::int32_t frames = 0;  // complete frames handed to the sink
    bool protocolError = false;
    std::string error;  // what was wrong, when protocolError
};

// Cuts every complete frame out of the front of `in` (one block erase at the end), calls
// sink(protoId, bodyPtr, bodySize) for each in order, and leaves an incomplete frame in place with the
// read position at 0. A length field below 4 stops the extraction with protocolError; the bad bytes
// stay at the front of the stream. At most maxFrames frames are cut; the rest stay for a later call.
template <class Sink>
FrameParseResult ExtractFrames(Message::MessageStream& in, Sink&& sink,
                               std::int32_t maxFrames = std::numeric_limits<std::int32_t>::max()) {
    FrameParseResult result;
    const std::uint8_t* p = in.data();
    const std::int32_t size = in.size();
    std::int32_t off = 0;
    while (size - off > 3 && result.frames < maxFrames) {
        const std::int32_t length = p[off] | (p[off + 1] << 8);
        const std::int32_t protoId = p[off + 2] | (p[off + 3] << 8);
        if (length < kFrameHeaderSize) {
            result.protocolError = true;
            result.error = "frame length field " + std::to_string(length) + " below the header size 4";
            break;
        }
        if (size - off < length) break;
        sink(protoId, p + off + kFrameHeaderSize, length - kFrameHeaderSize);
        ++result.frames;
        off += length;
    }
    if (off > 0) in.erase(0, off);
    in.reset_pos();
    return result;
}

}  // namespace Network
