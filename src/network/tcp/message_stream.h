#pragma once
// Growable byte buffer with a read position: the wire buffer under every TCP connection.
// 16-bit values are little-endian unless the big-endian flag is set. Capacities are powers of two
// from 16 up (see roundup); the capacity never shrinks.
#include <cstdint>
#include <exception>
#include <vector>

namespace Network::Message {

using Bytes = std::vector<std::uint8_t>;

// A read past the valid bytes.
class MessageStreamException : public std::exception {
public:
    const char* what() const noexcept override { return "MessageStreamException"; }
};

class MessageStream {
public:
    static constexpr std::int32_t DEFAULT_SIZE = 128;
    // Largest capacity roundup hands out (16 doubled up to 2^30).
    static constexpr std::int32_t MAX_CAPACITY = 1 << 30;

    MessageStream();
    explicit MessageStream(std::int32_t size);
    MessageStream(const MessageStream& rhs);
    explicit MessageStream(const Bytes& rhs);
    MessageStream& operator=(const MessageStream& rhs);  // copies the flag and the valid bytes
    // A moved-from stream is empty (size and read position 0), never a size without its bytes.
    MessageStream(MessageStream&& rhs) noexcept;
    MessageStream& operator=(MessageStream&& rhs) noexcept;

    std::int32_t size() const { return m_size; }
    std::int32_t capacity() const { return static_cast<std::int32_t>(m_buffer.size()); }
    std::int32_t pos() const { return m_pos; }
    bool bigEndian() const { return m_bBigEndian; }
    void setBigEndian(bool value) { m_bBigEndian = value; }

    MessageStream& clear();
    void init();
    void reset_pos();
    void reserve(std::int32_t size);
    // A zero-filled array of the smallest power of two >= 16 that is not below size.
    // Throws std::length_error above MAX_CAPACITY.
    static Bytes roundup(std::int32_t size);

    MessageStream& replace(const MessageStream& data);
    MessageStream& replace(const Bytes& data);
    MessageStream& replace(const Bytes& data, std::int32_t pos, std::int32_t size);
    MessageStream& replace(const MessageStream& data, std::int32_t pos, std::int32_t size);
    MessageStream& replace(const std::uint8_t* data, std::int32_t size);

    MessageStream& erase(std::int32_t from, std::int32_t to);
    MessageStream& insert(std::int32_t from, const Bytes& data, std::int32_t pos, std::int32_t size);
    MessageStream& insert(std::int32_t from, const MessageStream& data, std::int32_t pos, std::int32_t size);
    MessageStream& insert(std::int32_t from, const Bytes& data);
    MessageStream& insert(std::int32_t from, const MessageStream& data);
    MessageStream& insert(std::int32_t from, const std::uint8_t* data, std::int32_t size);

    Bytes getBytes() const;
    const Bytes& buffer() const { return m_buffer; }
    const std::uint8_t* data() const { return m_buffer.data(); }
    std::uint8_t getByte(std::int32_t pos) const;
    void setByte(std::int32_t pos, std::uint8_t b);

    MessageStream& push_back(std::uint8_t b);
    MessageStream& push_byte(std::uint8_t v) { return push_back(v); }
    MessageStream& push_ushort(std::int64_t v);  // low 16 bits
    MessageStream& push_bytes(const Bytes& v);
    MessageStream& push_bytes(const std::uint8_t* v, std::int32_t size);

    std::uint8_t pull_byte();
    std::uint16_t pull_ushort();
    Bytes pull_bytes(std::int32_t len);

private:
    // Throws std::out_of_range unless 0 <= pos, 0 <= size and pos + size <= limit.
    static void CheckRange(std::int64_t pos, std::int64_t size, std::int64_t limit, const char* what);

    bool m_bBigEndian = false;
    Bytes m_buffer;
    std::int32_t m_size = 0;
    std::int32_t m_pos = 0;
};

}  // namespace Network::Message
