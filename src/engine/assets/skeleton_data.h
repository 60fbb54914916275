#pragma once
// SkeletonData: skins, slots and animations of a skeleton. Stored as JSON {"skins": [...],
// "slots": [...], "animations": [{"name", "duration"}...]}, packed from .skel and .skel.json files as
// they are.
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_kinds.h"

namespace engine {

class SkeletonData : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::SkeletonData;
    struct Animation {
        std::string name;
        float duration = 0;
    };
    SkeletonData(std::string name, std::string json) : Asset(std::move(name)), json_(std::move(json)) {}
    AssetKind kind() const override { return kKind; }
    const std::string& json() const { return json_; }
    std::vector<std::string> skins;
    std::vector<std::string> slots;
    std::vector<Animation> animations;
    const Animation* FindAnimation(std::string_view name) const;

private:
    std::string json_;
};

}  // namespace engine
