/*
 * Implements a byte buffer whose storage is usually larger than its contents: the size of m_buffer
 * is the capacity, m_size counts the valid bytes and m_pos is the read position. Block inserts and
 * appends end in the pointer form of insert, replacements in the pointer form of replace, and both
 * grow the storage through reserve. Pulling advances m_pos but leaves the bytes in the buffer.
 * Since erase, clear and replace do not touch m_pos, a caller that reads afterwards has to rewind
 * it with reset_pos.
 */
#include "network/tcp/message_stream.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace Network::Message {

MessageStream::MessageStream() { reserve(DEFAULT_SIZE); }

MessageStream::MessageStream(std::int32_t size) { reserve(size); }

MessageStream::MessageStream(const MessageStream& rhs) { replace(rhs); }

MessageStream::MessageStream(const Bytes& rhs) { replace(rhs); }

MessageStream& MessageStream::operator=(const MessageStream& rhs) {
    if (this != &rhs) {
        m_bBigEndian = rhs.m_bBigEndian;
        replace(rhs);
    }
    return *this;
}

MessageStream::MessageStream(MessageStream&& rhs) noexcept
    : m_bBigEndian(rhs.m_bBigEndian),
      m_buffer(std::move(rhs.m_buffer)),
      m_size(std::exchange(rhs.m_size, 0)),
      m_pos(std::exchange(rhs.m_pos, 0)) {
    rhs.m_buffer.clear();
}

MessageStream& MessageStream::operator=(MessageStream&& rhs) noexcept {
    if (this != &rhs) {
        m_bBigEndian = rhs.m_bBigEndian;
        m_buffer = std::move(rhs.m_buffer);
        // Move assignment leaves the source vector in an unspecified state. Clearing it makes the
        // capacity 0, in step with size 0, so the next push on the source goes through reserve and
        // allocates.
        rhs.m_buffer.clear();
        m_size = std::exchange(rhs.m_size, 0);
        m_pos = std::exchange(rhs.m_pos, 0);
    }
    return *this;
}

// The parameters are 64-bit so that adding two int32 values cannot wrap: 2147483647 + 1 stays
// above the limit instead of turning negative and passing.
void MessageStream::CheckRange(std::int64_t pos, std::int64_t size, std::int64_t limit, const char* what) {
    if (pos < 0 || size < 0 || pos + size > limit)
        throw std::out_of_range(std::string("MessageStream::") + what + ": range " + std::to_string(pos) +
                                "+" + std::to_string(size) + " outside " + std::to_string(limit));
}

// Keeps the storage, so a refill that fits needs no allocation.
MessageStream& MessageStream::clear() {
    m_size = 0;
    return *this;
}

void MessageStream::init() { m_bBigEndian = false; }

void MessageStream::reset_pos() { m_pos = 0; }

// Doubles from 16: a request for 100 goes 16, 32, 64, 128 and yields 128 bytes, while 0 yields 16.
// The limit is tested first because doubling past 2^30 would overflow int32.
Bytes MessageStream::roundup(std::int32_t size) {
    if (size > MAX_CAPACITY) throw std::length_error("MessageStream: capacity above 2^30 requested");
    std::int32_t cap = 16;
    while (cap < size) cap *= 2;
    return Bytes(static_cast<std::size_t>(cap), 0);
}

void MessageStream::reserve(std::int32_t size) {
    // The empty test matters after a move: without it a request for 0 bytes would be met by no
    // storage at all, with it the stream gets the minimum of 16.
    if (!m_buffer.empty() && static_cast<std::int64_t>(m_buffer.size()) >= size) return;
    // Allocated before any member changes, so a throw here leaves the stream as it was.
    Bytes grown = roundup(size);
    if (m_size > 0) std::memcpy(grown.data(), m_buffer.data(), static_cast<std::size_t>(m_size));
    m_buffer.swap(grown);
}

MessageStream& MessageStream::replace(const std::uint8_t* data, std::int32_t size) {
    // The limit is size itself, so this rejects only a negative size.
    CheckRange(0, size, size, "replace");
    reserve(size);
    if (size > 0) std::memmove(m_buffer.data(), data, static_cast<std::size_t>(size));
    m_size = size;
    return *this;
}

MessageStream& MessageStream::replace(const MessageStream& data) {
    if (&data == this) return *this;
    return replace(data.m_buffer.data(), data.m_size);
}

MessageStream& MessageStream::replace(const Bytes& data) {
    return replace(data.data(), static_cast<std::int32_t>(data.size()));
}

MessageStream& MessageStream::replace(const Bytes& data, std::int32_t pos, std::int32_t size) {
    CheckRange(pos, size, static_cast<std::int64_t>(data.size()), "replace");
    if (&data == &m_buffer) {  // reserve could reallocate the source
        Bytes copy(data.begin() + pos, data.begin() + pos + size);
        return replace(copy.data(), size);
    }
    return replace(data.data() + pos, size);
}

MessageStream& MessageStream::replace(const MessageStream& data, std::int32_t pos, std::int32_t size) {
    return replace(data.m_buffer, pos, size);
}

// Removes the half-open range [from, to) by sliding the tail down: with 10 valid bytes, erase(0,
// 4) moves 6 bytes to the front and leaves size 6. A reversed range gives a negative length and
// throws.
MessageStream& MessageStream::erase(std::int32_t from, std::int32_t to) {
    CheckRange(from, static_cast<std::int64_t>(to) - from, m_size, "erase");
    if (to > from) {
        std::memmove(m_buffer.data() + from, m_buffer.data() + to, static_cast<std::size_t>(m_size - to));
        m_size -= to - from;
    }
    return *this;
}

MessageStream& MessageStream::insert(std::int32_t from, const std::uint8_t* data, std::int32_t size) {
    // Length 0 lets from equal m_size, which is how push_bytes appends.
    CheckRange(from, 0, m_size, "insert");
    if (size < 0) CheckRange(0, size, 0, "insert");
    if (size == 0) return *this;
    // Summed in 64 bits and compared with the maximum before it is narrowed for reserve.
    const std::int64_t needed = static_cast<std::int64_t>(m_size) + size;
    if (needed > MAX_CAPACITY) throw std::length_error("MessageStream: capacity above 2^30 requested");
    // The source may live inside this stream's own array, which reserve can replace.
    Bytes copy;
    if (data >= m_buffer.data() && data < m_buffer.data() + m_buffer.size()) {
        copy.assign(data, data + size);
        data = copy.data();
    }
    reserve(static_cast<std::int32_t>(needed));
    // Taken after reserve, which may have swapped in a new array.
    std::uint8_t* base = m_buffer.data();
    // Opens the gap. Inserting 3 bytes at 2 into 5 valid bytes moves bytes 2..4 to 5..7; the two
    // ranges can overlap, hence memmove.
    if (from < m_size) std::memmove(base + from + size, base + from, static_cast<std::size_t>(m_size - from));
    std::memcpy(base + from, data, static_cast<std::size_t>(size));
    m_size += size;
    return *this;
}

MessageStream& MessageStream::insert(std::int32_t from, const Bytes& data, std::int32_t pos,
                                     std::int32_t size) {
    CheckRange(pos, size, static_cast<std::int64_t>(data.size()), "insert");
    return insert(from, data.data() + pos, size);
}

MessageStream& MessageStream::insert(std::int32_t from, const MessageStream& data, std::int32_t pos,
                                     std::int32_t size) {
    return insert(from, data.m_buffer, pos, size);
}

MessageStream& MessageStream::insert(std::int32_t from, const Bytes& data) {
    return insert(from, data.data(), static_cast<std::int32_t>(data.size()));
}

MessageStream& MessageStream::insert(std::int32_t from, const MessageStream& data) {
    return insert(from, data.m_buffer.data(), data.m_size);
}

// Returns all the valid bytes, including those already pulled.
Bytes MessageStream::getBytes() const {
    return Bytes(m_buffer.begin(), m_buffer.begin() + m_size);
}

// The bound is the capacity, not the valid size, so pos may lie beyond the last valid byte.
std::uint8_t MessageStream::getByte(std::int32_t pos) const {
    CheckRange(pos, 1, capacity(), "getByte");
    return m_buffer[static_cast<std::size_t>(pos)];
}

// Bounded by the capacity as well; writing beyond the valid bytes does not extend m_size.
void MessageStream::setByte(std::int32_t pos, std::uint8_t b) {
    CheckRange(pos, 1, capacity(), "setByte");
    m_buffer[static_cast<std::size_t>(pos)] = b;
}

MessageStream& MessageStream::push_back(std::uint8_t b) {
    // Asking for one byte more is enough, because roundup doubles: a full 128-byte buffer becomes
    // 256, which keeps repeated pushes cheap.
    if (m_size >= capacity()) reserve(m_size + 1);
    m_buffer[static_cast<std::size_t>(m_size)] = b;
    ++m_size;
    return *this;
}

// 0x1234 is stored as 34 12, or as 12 34 with the big-endian flag. Higher bits are dropped, so
// 70000 is stored as 4464.
MessageStream& MessageStream::push_ushort(std::int64_t v) {
    const auto lo = static_cast<std::uint8_t>(v & 0xFF);
    const auto hi = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    if (m_bBigEndian) return push_back(hi).push_back(lo);
    return push_back(lo).push_back(hi);
}

MessageStream& MessageStream::push_bytes(const Bytes& v) { return insert(m_size, v); }

MessageStream& MessageStream::push_bytes(const std::uint8_t* v, std::int32_t size) {
    return insert(m_size, v, size);
}

// The check comes before the increment, so a failed read leaves the position unchanged.
std::uint8_t MessageStream::pull_byte() {
    if (m_pos + 1 > m_size) throw MessageStreamException();
    return m_buffer[static_cast<std::size_t>(m_pos++)];
}

// Mirrors push_ushort: bytes 34 12 read back as 0x1234 when the flag is the same as at writing.
std::uint16_t MessageStream::pull_ushort() {
    const std::uint16_t first = pull_byte();
    const std::uint16_t second = pull_byte();
    return m_bBigEndian ? static_cast<std::uint16_t>((first << 8) | second)
                        : static_cast<std::uint16_t>((second << 8) | first);
}

// A negative length is reported as std::out_of_range, too few remaining bytes as
// MessageStreamException. Both are thrown before m_pos moves.
Bytes MessageStream::pull_bytes(std::int32_t len) {
    if (len < 0) throw std::out_of_range("MessageStream::pull_bytes: negative length");
    if (static_cast<std::int64_t>(m_pos) + len > m_size) throw MessageStreamException();
    Bytes out(m_buffer.begin() + m_pos, m_buffer.begin() + m_pos + len);
    m_pos += len;
    return out;
}

}  // namespace Network::Message
