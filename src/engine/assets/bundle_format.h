#pragma once
// The asset bundle file format (all integers little-endian):
//
//   offset  size  field
//   0       8     magic "ECSABND1"
//   8       4     format version, 1
//   12      4     asset count N (at most 1 000 000)
//   16      4     index size S in bytes (at most 64 MiB)
//   20      4     CRC-32 of the index bytes
//   24      S     index, N entries in name order, each:
//                   u16 name length L (1..4096), L bytes of UTF-8 name (the full asset path,
//                   "Assets/Arts/ui/icon.png"), u8 asset kind (the id of a kind registered with
//                   engine::AssetKinds, asset_kinds.h),
//                   u64 data offset from the start of the file, u64 data size, u32 CRC-32 of the data
//   24+S    ...   the data of each asset at its offset (in its kind's stored form)
//
// The index sits at the front, so a bundle opened from its file reads 24 + S bytes and then only the
// data of the assets asked for. Opening checks the magic, version, index checksum, every entry's
// bounds against the file size and duplicate names; loading an asset checks its data checksum.
// A bundle's name is its file name; it is not stored.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_kinds.h"

namespace engine::bundle_format {

inline constexpr char kMagic[8] = {'E', 'C', 'S', 'A', 'B', 'N', 'D', '1'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 24;
inline constexpr uint32_t kMaxAssets = 1000000;
inline constexpr uint32_t kMaxIndexSize = 64u << 20;
inline constexpr size_t kMaxNameLength = 4096;

struct IndexEntry {
    std::string name;
    AssetKind kind = AssetKind::TextAsset;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
};

uint32_t Crc32(std::string_view data, uint32_t crc = 0);

// Parses the header (first kHeaderSize bytes); sets the index size. False with `error` when bad.
bool ParseHeader(std::string_view header, uint32_t& count, uint32_t& indexSize, uint32_t& indexCrc, std::string& error);
// Parses and checks the index against the file size.
bool ParseIndex(std::string_view index, uint32_t count, uint32_t indexCrc, uint64_t fileSize,
                std::vector<IndexEntry>& entries, std::string& error);

// Builds a bundle in memory. Assets are written in name order, so the same assets give the same
// bytes whatever order they were added in.
class BundleWriter {
public:
    // False when the name is empty, too long or already added, or the kind is not registered.
    bool Add(std::string name, AssetKind kind, std::string data);
    size_t size() const { return assets_.size(); }
    std::string Build() const;

private:
    struct Item {
        std::string name;
        AssetKind kind;
        std::string data;
    };
    std::vector<Item> assets_;
};

}  // namespace engine::bundle_format
