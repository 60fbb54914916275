#pragma once
// Brotli (RFC 7932) for texts the scripts compress: quality 9, a 2^19-byte window, generic mode.
// Decompression streams with a cap on the output, so a small hostile input cannot exhaust memory.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace util::compress {

inline constexpr std::size_t kMaxDecompressedBytes = std::size_t(64) << 20;

std::optional<std::string> BrotliCompress(std::string_view bytes);
// No result for a damaged or truncated stream, or one whose output passes `maxBytes` (`why` says
// which).
std::optional<std::string> BrotliDecompress(std::string_view bytes, std::size_t maxBytes = kMaxDecompressedBytes,
                                            std::string* why = nullptr);

}  // namespace util::compress
