/*
 * Holds the bounds-checked reads of an in-memory byte reader, the length-prefixed text format
 * shared with the writer, and a stopwatch. Reads go through Take, which alone advances pos_;
 * SetPosition is the other way to move it. The stopwatch sums finished intervals in elapsed_ and
 * adds the open one when asked.
 */
#include "lua/bindings/binary_stream.h"

#include <cstring>
#include <stdexcept>

#include "util/text/utf.h"

std::string_view BinaryReader::Take(size_t n) {
    // pos_ never exceeds the size, so this subtraction cannot wrap, while pos_ + n could for a
    // huge n. A failed read leaves pos_ where it was.
    if (data_.size() - pos_ < n) throw std::out_of_range("Unable to read beyond the end of the stream.");
    std::string_view out(data_.data() + pos_, n);
    pos_ += n;
    return out;
}

std::string BinaryReader::ReadString() {
    uint32_t len = 0;
    // Low seven bits come first: bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. A fifth byte that
    // still has its high bit set makes the next round throw before it reads a sixth.
    for (int shift = 0;; shift += 7) {
        if (shift > 28) throw std::runtime_error("Too many bytes in what should have been a 7-bit encoded integer.");
        const uint8_t b = ReadByte();
        len |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return util::text::DecodeUtf8Lossy(Take(len));
}

std::string BinaryReader::ReadBytes(int count) {
    if (count < 0) throw std::out_of_range("count must not be negative");
    const size_t n = std::min(static_cast<size_t>(count), data_.size() - pos_);
    return std::string(Take(n));
}

std::string BinaryReader::ReadUnicodeString(int count) {
    if (count < 0) throw std::out_of_range("count must not be negative");
    // Three units take six bytes. Unlike ReadBytes, this throws when fewer remain.
    return util::text::Utf16ToUtf8(util::text::Utf16FromLittleEndian(Take(static_cast<size_t>(count) * 2)));
}

void BinaryReader::SetPosition(int64_t p) {
    // The end itself is a valid position.
    if (p < 0 || p > length()) throw std::out_of_range("position outside the stream");
    pos_ = static_cast<size_t>(p);
}

void BinaryWriter::WriteString(std::string_view s) {
    uint32_t len = static_cast<uint32_t>(s.size());
    // Mirrors ReadString: 300 is written as 0xAC 0x02, and an empty text as a single zero byte.
    // The length counts bytes, not characters.
    while (len >= 0x80) {
        data_ += static_cast<char>((len & 0x7F) | 0x80);
        len >>= 7;
    }
    data_ += static_cast<char>(len);
    data_.append(s);
}

void Stopwatch::Start() {
    // Moving started_ on a running watch would lose the time since the first Start.
    if (running_) return;
    started_ = Clock::now();
    running_ = true;
}

void Stopwatch::Stop() {
    if (!running_) return;
    elapsed_ += Clock::now() - started_;
    running_ = false;
}

void Stopwatch::Reset() {
    elapsed_ = {};
    running_ = false;
}

void Stopwatch::Restart() {
    // Reset has to come first, because Start does nothing while running_ is set.
    Reset();
    Start();
}

int64_t Stopwatch::ElapsedTicks() const {
    auto d = elapsed_;
    if (running_) d += Clock::now() - started_;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

int64_t Stopwatch::GetTimestamp() {
    // Counts from the steady clock's own epoch, so only the difference of two timestamps has a
    // meaning.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
