#pragma once
// The standard library's binary reader and writer over memory, and the stopwatch, for the scripts.
// Numbers are little-endian; texts are UTF-8 with a 7-bit encoded length prefix. Reading past the
// end throws std::out_of_range (a Lua error in the bindings).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class BinaryReader {
public:
    explicit BinaryReader(std::string bytes) : data_(std::move(bytes)) {}

    uint8_t ReadByte() { return static_cast<uint8_t>(Take(1)[0]); }
    int8_t ReadSByte() { return static_cast<int8_t>(Take(1)[0]); }
    bool ReadBoolean() { return ReadByte() != 0; }
    int16_t ReadInt16() { return Read<int16_t>(); }
    uint16_t ReadUInt16() { return Read<uint16_t>(); }
    int32_t ReadInt32() { return Read<int32_t>(); }
    uint32_t ReadUInt32() { return Read<uint32_t>(); }
    int64_t ReadInt64() { return Read<int64_t>(); }
    uint64_t ReadUInt64() { return Read<uint64_t>(); }
    float ReadSingle() { return Read<float>(); }
    double ReadDouble() { return Read<double>(); }
    std::string ReadString();
    // Up to count bytes (fewer at the end).
    std::string ReadBytes(int count);
    // count UTF-16 code units, little-endian, as UTF-8 text.
    std::string ReadUnicodeString(int count);

    int64_t position() const { return static_cast<int64_t>(pos_); }
    void SetPosition(int64_t p);
    int64_t length() const { return static_cast<int64_t>(data_.size()); }

private:
    std::string_view Take(size_t n);
    template <class T>
    T Read() {
        std::string_view b = Take(sizeof(T));
        T v;
        std::memcpy(&v, b.data(), sizeof(T));  // little-endian hosts
        return v;
    }

    std::string data_;
    size_t pos_ = 0;
};

class BinaryWriter {
public:
    BinaryWriter() = default;
    explicit BinaryWriter(std::string initial) : data_(std::move(initial)) {}

    void WriteBool(bool v) { data_ += static_cast<char>(v ? 1 : 0); }
    void WriteByte(uint8_t v) { data_ += static_cast<char>(v); }
    void WriteBytes(std::string_view bytes) { data_.append(bytes); }
    void WriteInt16(int16_t v) { Put(v); }
    void WriteUInt16(uint16_t v) { Put(v); }
    void WriteInt32(int32_t v) { Put(v); }
    void WriteUInt32(uint32_t v) { Put(v); }
    void WriteInt64(int64_t v) { Put(v); }
    void WriteSingle(float v) { Put(v); }
    void WriteDouble(double v) { Put(v); }
    void WriteString(std::string_view s);

    const std::string& bytes() const { return data_; }
    int64_t length() const { return static_cast<int64_t>(data_.size()); }

private:
    template <class T>
    void Put(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        data_.append(b, sizeof(T));
    }

    std::string data_;
};

class Stopwatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int64_t Frequency = 1'000'000'000;  // ticks per second

    void Start();
    void Stop();
    void Reset();
    void Restart();
    bool IsRunning() const { return running_; }
    int64_t ElapsedTicks() const;
    int64_t ElapsedMilliseconds() const { return ElapsedTicks() / 1'000'000; }
    static int64_t GetTimestamp();

private:
    Clock::duration elapsed_{};
    Clock::time_point started_{};
    bool running_ = false;
};
