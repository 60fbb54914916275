#pragma once
// Texture2D: RGBA8 pixels. Stored in bundles as an image file (PNG; JPEG and the other formats stb
// reads decode too), packed from .png, .jpg and .jpeg files as they are.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_kinds.h"

namespace engine {

class Texture2D : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Texture2D;
    // Images larger than this are refused before they are decoded.
    static constexpr int kMaxImageSide = 16384;
    static constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;  // decoded RGBA8

    Texture2D(std::string name, int width, int height);
    AssetKind kind() const override { return kKind; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& pixels() { return pixels_; }
    Color GetPixel(int x, int y) const;  // clamped to the texture
    void SetPixel(int x, int y, Color c);
    // Replaces the size and pixels with a decoded PNG (or JPEG, ...); false, with `error`, and
    // unchanged when the data is not an image or its header asks for more than the limits above.
    bool LoadImage(std::string_view encoded, std::string* error = nullptr);
    std::string EncodeToPNG() const;
    static std::shared_ptr<Texture2D> Decode(std::string name, std::string_view encoded,
                                             std::string* error = nullptr);

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace engine
