#pragma once
// Components that name an asset by bundle and asset name and fetch it through AssetBundleLoader
// when they start: a child template (AssetReload), an image's sprite from an atlas (TextureReload)
// or from a single sprite (SingleImageReload), an animator's controller (AnimatorReload) and a
// skeleton's data (SpineDestroyAssetRef, which also tells Lua when the skeleton is ready and
// releases the data when destroyed).
//
// A missing asset is logged as "资源加载失败: <bundle> <asset>". Answers that arrive after the
// component (or its target) was destroyed are dropped. SpineDestroyAssetRef tells Lua once for each
// skeleton on its object (world and UI) as it becomes ready, and is ready (`inited`) when all of
// them are; it retries a missing
// asset once (the first failure logged), then stops asking; its data is released when it is
// destroyed, and the parsed model lives on while other skeletons still use it (the engine counts
// the users).
#include <functional>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/skeleton/skeleton_components.h"

namespace resources {

// "资源加载失败: {0} {1}".
void LogLoadFailure(const std::string& bundle, const std::string& asset);

class AssetReload : public engine::Behaviour {
public:
    std::string assetbundleName;
    std::string assetName;
    glm::vec3 localPosition{0.0f};
    void Start() override;
};

class TextureReload : public engine::Behaviour {
public:
    std::string assetbundleName;
    std::string spriteName;
    bool needReload = true;
    // "Assets/Arts/<bundle>/<second part of the bundle name>.spriteatlas"; empty without a "/".
    static std::string AtlasAssetName(const std::string& bundle);
    void Start() override;
};

class SingleImageReload : public engine::Behaviour {
public:
    std::string assetbundleName;
    std::string assetPath;
    bool needReload = true;
    void Start() override;
};

class AnimatorReload : public engine::Behaviour {
public:
    std::string assetbundleName;
    std::string assetName;
    void Start() override;
};

class SpineDestroyAssetRef : public engine::Behaviour {
public:
    std::string assetbundleName;
    std::string assetName;
    engine::SkeletonAnimation* skeleton = nullptr;  // the world skeleton (not a SkeletonGraphic)
    engine::SkeletonGraphic* graphic = nullptr;
    bool inited = false;
    bool loading = false;
    std::function<void()> m_luaCallback;

    SpineDestroyAssetRef() = default;
    SpineDestroyAssetRef(const SpineDestroyAssetRef& o)
        : engine::Behaviour(o), assetbundleName(o.assetbundleName), assetName(o.assetName) {}

    void GetDataAssetIsLoaded(std::function<void()> callback);
    int failures() const { return failures_; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Initialize();
    void Load(bool forGraphic);
    engine::SkeletonAnimation* World();
    engine::SkeletonGraphic* Ui();
    std::weak_ptr<engine::Object> skeletonRef_, graphicRef_;
    bool worldReady_ = false, uiReady_ = false;
    int failures_ = 0;
};

}  // namespace resources
