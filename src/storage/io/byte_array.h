#pragma once
// A byte array handed to the scripts; the binding's `bytes` property gives a Lua array of the
// byte values (1-based).
#include <cstdint>
#include <vector>

class ByteArray {
public:
    ByteArray() = default;
    explicit ByteArray(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    const std::vector<uint8_t>& get_bytes() const { return bytes; }

    std::vector<uint8_t> bytes;
};
