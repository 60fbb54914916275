#pragma once
// RenderTexture: a colour texture (RGBA8) with an optional depth buffer (0, 16 or 24 bits; 24 comes
// with 8 bits of stencil for UI masks) that cameras draw into and materials sample.
//
// Create() makes the GPU side (needs a current host context, engine/host/gl_context.h); a camera
// drawing into one that is not created creates it. A zero or negative size, a side above the
// device's limit or a depth other than 0/16/24 is refused with a clear error (and logged).
// RenderTexture::active is the target ReadPixels reads and null draws go to (null: the screen).
#include <memory>
#include <string>

#include "engine/assets/texture.h"
#include "engine/camera/camera.h"

namespace engine {

class RenderTexture : public Texture, public RenderTarget {
public:
    static constexpr AssetKind kKind = AssetKind(32);
    RenderTexture(int width, int height, int depth = 24);
    ~RenderTexture() override;
    AssetKind kind() const override { return kKind; }
    std::string_view TypeName() const override { return "RenderTexture"; }

    int width() const override { return width_; }
    int height() const override { return height_; }
    int depth() const { return depth_; }
    int targetWidth() const override { return width_; }
    int targetHeight() const override { return height_; }
    // Only before Create (or after Release); false with *error otherwise or for a bad value.
    bool SetSize(int width, int height, std::string* error = nullptr);
    bool SetDepth(int depth, std::string* error = nullptr);

    bool Create(std::string* error = nullptr);
    void Release();
    bool IsCreated() const;
    // Why the size or depth cannot be made ("" when fine, before the device's limit is known).
    std::string Problem() const;

    static RenderTexture* active();
    static void SetActive(std::shared_ptr<RenderTexture> rt);
    static const std::shared_ptr<RenderTexture>& activeShared();

    // Temporary render textures, kept for reuse by size and depth.
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);

private:
    int width_, height_, depth_;
};

}  // namespace engine
