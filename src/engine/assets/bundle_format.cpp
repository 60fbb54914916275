/*
 * Reads and writes the bundle container, with one CRC-32 for the index and one for each asset's
 * data. Reading takes two steps: ParseHeader yields the count, index size and checksum, then
 * ParseIndex takes the index bytes with those values and the file size. BundleWriter collects
 * assets in Add and lays them out in Build. Neither parser touches asset data, so comparing an
 * entry's crc with its data is left to the caller.
 */
#include "engine/assets/bundle_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace engine::bundle_format {

namespace {

// Slicing-by-8 tables of the reflected CRC-32 (polynomial 0xEDB88320), the zlib checksum.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // t[s][i] is the effect of byte i followed by s zero bytes, each table extending the one
        // before it by one zero byte. This lets Crc32 take eight bytes in one step.
        for (uint32_t i = 0; i < 256; ++i)
            for (size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};
const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

// The casts through uint8_t stop a byte of 0x80 or more from sign-extending over the others. The
// caller must make sure four bytes are there.
uint32_t U32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
uint64_t U64(const char* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

void PutU16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

// The inversions at both ends cancel out between calls, so data can be summed in pieces: Crc32(b,
// Crc32(a)) equals the checksum of a followed by b. Empty data returns crc unchanged.
uint32_t Crc32(std::string_view data, uint32_t crc) {
    const auto& t = Tables().t;
    crc = ~crc;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    while (n >= 8) {
        uint32_t a = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) ^ crc;
        // The first byte has seven more after it in the block and so uses t[7]; the last has none
        // and uses t[0].
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool ParseHeader(std::string_view header, uint32_t& count, uint32_t& indexSize, uint32_t& indexCrc,
                 std::string& error) {
    if (header.size() < kHeaderSize) {
        error = "file too short for a bundle header";
        return false;
    }
    if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
        error = "not an asset bundle (bad magic)";
        return false;
    }
    uint32_t version = U32(header.data() + 8);
    if (version != kVersion) {
        error = "unsupported bundle format version " + std::to_string(version);
        return false;
    }
    count = U32(header.data() + 12);
    indexSize = U32(header.data() + 16);
    indexCrc = U32(header.data() + 20);
    // Checked here so that a caller can size its index buffer, and ParseIndex its reserve, from
    // bounded numbers.
    if (count > kMaxAssets || indexSize > kMaxIndexSize) {
        error = "bundle index too large";
        return false;
    }
    return true;
}

// index must be the complete index, since the start of the data is worked out from its size. On
// failure entries may hold those read so far, so use them only when this returns true.
bool ParseIndex(std::string_view index, uint32_t count, uint32_t indexCrc, uint64_t fileSize,
                std::vector<IndexEntry>& entries, std::string& error) {
    if (Crc32(index) != indexCrc) {
        error = "bundle index checksum mismatch";
        return false;
    }
    const uint64_t dataStart = kHeaderSize + index.size();
    entries.clear();
    entries.reserve(count);
    std::unordered_set<std::string_view> names;
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (index.size() - pos < 2) {
            error = "bundle index truncated";
            return false;
        }
        size_t len = size_t(uint8_t(index[pos])) | size_t(uint8_t(index[pos + 1])) << 8;
        pos += 2;
        // After the name come 1 + 8 + 8 + 4 = 21 bytes: kind, offset, size and checksum. Checking
        // them together with the name covers every read up to the end of the entry.
        if (len == 0 || len > kMaxNameLength || index.size() - pos < len + 1 + 8 + 8 + 4) {
            error = "bundle index truncated or bad name length";
            return false;
        }
        IndexEntry e;
        e.name.assign(index.data() + pos, len);
        pos += len;
        auto kind = uint8_t(index[pos]);
        pos += 1;
        e.offset = U64(index.data() + pos);
        e.size = U64(index.data() + pos + 8);
        e.crc = U32(index.data() + pos + 16);
        pos += 20;
        if (!AssetKinds::Find(AssetKind(kind))) {
            error = "bad asset kind in bundle index: " + e.name;
            return false;
        }
        e.kind = AssetKind(kind);
        // offset + size could overflow, so size is compared with the room left. In a 1000 byte
        // file, offset 990 with size 20 fails because 20 > 10. An empty asset may sit right at the
        // end.
        if (e.offset < dataStart || e.offset > fileSize || e.size > fileSize - e.offset) {
            error = "asset data outside the bundle (truncated file?): " + e.name;
            return false;
        }
        entries.push_back(std::move(e));
    }
    if (pos != index.size()) {
        error = "bundle index has trailing bytes";
        return false;
    }
    // The set holds views into the entries' own names, so it is filled only once the entries have
    // stopped moving.
    for (const auto& e : entries) {
        if (!names.insert(e.name).second) {
            error = "duplicate asset name in bundle: " + e.name;
            return false;
        }
    }
    return true;
}

bool BundleWriter::Add(std::string name, AssetKind kind, std::string data) {
    if (name.empty() || name.size() > kMaxNameLength || !AssetKinds::Find(kind)) return false;
    if (std::any_of(assets_.begin(), assets_.end(), [&](const Item& i) { return i.name == name; })) return false;
    assets_.push_back({std::move(name), kind, std::move(data)});
    return true;
}

// Offsets count from the start of the file, so the index size must be known before the first entry
// is written. One asset named "a" with 3 bytes of data has an index of 2 + 1 + 21 = 24 bytes, its
// data at 48 and a file of 51. The sum in the first loop must match what the second one writes.
std::string BundleWriter::Build() const {
    std::vector<const Item*> items;
    for (const auto& a : assets_) items.push_back(&a);
    // Add refuses duplicate names, so the order has no ties. Sorting pointers leaves assets_ as it
    // was.
    std::sort(items.begin(), items.end(), [](const Item* a, const Item* b) { return a->name < b->name; });

    size_t indexSize = 0;
    for (const Item* i : items) indexSize += 2 + i->name.size() + 1 + 8 + 8 + 4;
    std::string index;
    index.reserve(indexSize);
    uint64_t offset = kHeaderSize + indexSize;
    for (const Item* i : items) {
        // Add caps names at 4096 bytes, so the length fits 16 bits.
        PutU16(index, uint16_t(i->name.size()));
        index += i->name;
        index.push_back(char(i->kind));
        PutU64(index, offset);
        PutU64(index, i->data.size());
        PutU32(index, Crc32(i->data));
        offset += i->data.size();
    }
    std::string out;
    out.reserve(size_t(offset));
    out.append(kMagic, sizeof kMagic);
    PutU32(out, kVersion);
    PutU32(out, uint32_t(items.size()));
    PutU32(out, uint32_t(index.size()));
    PutU32(out, Crc32(index));
    out += index;
    for (const Item* i : items) out += i->data;
    return out;
}

}  // namespace engine::bundle_format
