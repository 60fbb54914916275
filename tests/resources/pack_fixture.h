#pragma once
// Shared by the resource tests: the tests' bundle key, small PNG images and the options that pack a
// content folder.
#include <filesystem>
#include <string>

#include "engine/assets/assets.h"
#include "resources/packer/packer.h"

namespace resources_test {

inline const std::string kKey = "1234567890123456";

// A w x h PNG with a horizontal gradient.
inline std::string Png(int w, int h) {
    engine::Texture2D t("t", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.SetPixel(x, y, {float(x) / float(w), 0, 1, 1});
    return t.EncodeToPNG();
}

inline resources::PackOptions PackOptionsFor(const std::filesystem::path& contentDir, const std::filesystem::path& outputDir,
                                             std::string platform = "Android") {
    resources::PackOptions o;
    o.contentDir = contentDir;
    o.outputDir = outputDir;
    o.platform = std::move(platform);
    o.version = "1.0";
    o.secret = kKey;
    return o;
}

}  // namespace resources_test
