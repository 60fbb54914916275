// Texture2D::PackTextures: many textures on one.
#include <stb_rect_pack.h>

#include <algorithm>

#include "engine/assets/texture2d.h"

namespace engine {

// Returns one normalized rect for each texture, in the order given. An empty list also gives an
// empty result, so only error tells that from a failure.
std::vector<Rect> Texture2D::PackTextures(const std::vector<std::shared_ptr<Texture2D>>& textures, int padding,
                                          int maxSize, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = "PackTextures: " + why;
        return std::vector<Rect>();
    };
    padding = std::clamp(padding, 0, 1024);
    maxSize = std::clamp(maxSize, 1, kMaxImageSide);
    for (size_t i = 0; i < textures.size(); ++i)
        if (!textures[i]) return fail("texture " + std::to_string(i + 1) + " is missing");
    std::vector<stbrp_rect> rects(textures.size());
    int w = 1, h = 1;
    bool fits = textures.empty();
    // Grow the smaller side until everything fits.
    while (!fits) {
        for (size_t i = 0; i < textures.size(); ++i) {
            rects[i] = {};
            rects[i].id = int(i);
            rects[i].w = textures[i]->width() + padding;
            // Padding is added once to each rect and once to the packing area, so it separates
            // neighbours without costing room at the far edge: a 64 wide texture with padding 2
            // still fits a width of 64.
            rects[i].h = textures[i]->height() + padding;
        }
        // With at least as many nodes as the area is wide, stb_rect_pack needn't round widths up.
        std::vector<stbrp_node> nodes(size_t(w + padding) + 1);
        stbrp_context packer;
        stbrp_init_target(&packer, w + padding, h + padding, nodes.data(), int(nodes.size()));
        fits = stbrp_pack_rects(&packer, rects.data(), int(rects.size())) == 1;
        if (fits) break;
        if (w >= maxSize && h >= maxSize)
            return fail("the textures do not fit " + std::to_string(maxSize) + "x" + std::to_string(maxSize) + " pixels");
        // Sizes go 1x1, 2x1, 2x2, 4x2 and so on; once the width reaches maxSize only the height
        // grows.
        if (w <= h && w < maxSize) w = std::min(maxSize, w * 2);
        else h = std::min(maxSize, h * 2);
    }
    std::string why;
    // Done only after a layout is found, so the failures above leave this texture as it was.
    if (!Reinitialize(w, h, &why)) return fail(why);
    std::vector<Rect> out;
    for (size_t i = 0; i < textures.size(); ++i) {
        const Texture2D& t = *textures[i];
        for (int y = 0; y < t.height(); ++y)
            std::copy_n(&t.pixels()[size_t(y) * size_t(t.width()) * 4], size_t(t.width()) * 4,
                        &pixels_[(size_t(rects[i].y + y) * size_t(w) + size_t(rects[i].x)) * 4]);
        // The rect leaves out the padding: 32 pixels at x = 32 in a width of 128 give 0.25 and
        // 0.25.
        out.push_back({float(rects[i].x) / float(w), float(rects[i].y) / float(h), float(t.width()) / float(w),
                       float(t.height()) / float(h)});
    }
    Apply();
    return out;
}

}  // namespace engine
