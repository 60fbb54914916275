/*
 * Compresses and decompresses byte strings held in memory. Compression is one call into a buffer
 * sized for the worst case, while decompression runs a decoder over the input in 64 KiB output
 * steps until the stream ends, fails or passes the cap. The two share no state.
 */
#include "util/compress/brotli.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <memory>

namespace util::compress {

std::optional<std::string> BrotliCompress(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    if (out.empty()) out.resize(16);  // the bound is 0 only for inputs too large to bound
    // Holds the buffer's capacity on entry to the encoder and the compressed length afterwards,
    // hence the resize below.
    size_t size = out.size();
    if (!BrotliEncoderCompress(9, 19, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::string> BrotliDecompress(std::string_view bytes, std::size_t maxBytes, std::string* why) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) {
        if (why) *why = "out of memory";
        return std::nullopt;
    }
    std::string out;
    size_t availIn = bytes.size();
    const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(bytes.data());
    uint8_t chunk[1 << 16];
    for (;;) {
        size_t availOut = sizeof chunk;
        uint8_t* nextOut = chunk;
        const auto result = BrotliDecoderDecompressStream(state.get(), &availIn, &nextIn, &availOut, &nextOut, nullptr);
        const size_t produced = sizeof chunk - availOut;
        // Checked before the append, so out stays within maxBytes; the overshoot is at most one
        // chunk, held on the stack.
        if (out.size() + produced > maxBytes) {
            if (why) *why = "more than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        out.append(reinterpret_cast<const char*>(chunk), produced);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;  // bytes after the stream are ignored
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // The decoder had the whole input from the start, so a request for more means the stream
        // was cut short; empty input ends here too.
        if (why) {
            *why = result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT
                       ? "truncated stream"
                       : BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()));
        }
        return std::nullopt;
    }
}

}  // namespace util::compress
