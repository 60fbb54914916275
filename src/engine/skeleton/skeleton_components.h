#pragma once
// The skeleton components: SkeletonRenderer (a skeleton posed from a SkeletonData asset),
// SkeletonAnimation (the world skeleton: adds an AnimationState) and SkeletonGraphic (the same,
// drawn in the canvas). InstallSkeletons adds the Skeletons-phase system that advances every active
// SkeletonAnimation by the frame's game time times its timeScale, applies its state and updates
// its world transforms.
//
// Data assets are parsed once and shared (SkeletonModelOf); SkeletonUsers tells how many skeletons
// use an asset, so a loader unloads it only at 0.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/skeleton_data.h"
#include "engine/core/component.h"
#include "engine/render/canvas_geometry.h"
#include "engine/render/renderer.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_draw.h"

namespace engine {

class Player;

// The parsed model of an asset (shared while anything holds it); null and a logged error naming the
// asset when its JSON is not a usable skeleton.
std::shared_ptr<skel::SkeletonData> SkeletonModelOf(const std::shared_ptr<SkeletonData>& asset);
int SkeletonUsers(const std::shared_ptr<SkeletonData>& asset);

// Draws the skeleton's current attachments as one mesh in the world (skeleton units over the data's
// pixelsPerUnit, in the object's space), a draw per run of one atlas page and blend, with the
// renderer's material (default "Sprites/Default"; additive slots with
// "Legacy Shaders/Particles/Additive"). Atlas pages come from atlasTextures by page index, else from
// the page resolver by the page's name. An attachment that cannot be drawn (no texture for its page,
// bad mesh, bones that are not finite numbers) is logged once and left out.
class SkeletonRenderer : public Renderer {
public:
    using PageResolver = std::function<std::shared_ptr<Texture>(const std::string& name)>;
    static void SetPageResolver(PageResolver r);

    std::shared_ptr<SkeletonData> skeletonDataAsset;
    std::string initialSkinName;
    bool initialFlipX = false, initialFlipY = false;
    std::vector<std::shared_ptr<Texture>> atlasTextures;

    skel::Skeleton* skeleton() const { return skeleton_.get(); }
    bool valid() const { return skeleton_ != nullptr; }
    // Builds the skeleton from skeletonDataAsset; with overwrite, again even when one exists.
    virtual void Initialize(bool overwrite);
    // Drops the skeleton (and the asset's use count).
    virtual void ClearState();

    std::string_view TypeName() const override { return "SkeletonRenderer"; }
    void Awake() override { Initialize(false); }
    void OnDestroy() override { ClearState(); }

    bool WorldBounds(glm::vec3* center, glm::vec3* extents) const override;
    void Render(RenderContext& ctx) override;
    static const Material& DefaultMaterial();

protected:
    // The geometry of this frame's pose, positions times scale.
    const skel::SkeletonGeometry& BuildGeometry(float scale) const;
    Texture* PageTexture(int page) const;

    std::unique_ptr<skel::Skeleton> skeleton_;

private:
    mutable skel::SkeletonGeometry geometry_;
    mutable std::vector<std::pair<bool, std::shared_ptr<Texture>>> resolved_;  // per page: asked, found
    mutable std::set<std::pair<const skel::Attachment*, std::string>> logged_;
};

class SkeletonAnimation : public SkeletonRenderer {
public:
    std::string AnimationName;
    bool loop = false;
    float timeScale = 1;

    skel::AnimationState* state() const { return state_.get(); }
    void Initialize(bool overwrite) override;
    void ClearState() override;
    // The frame's work: the state moved by delta * timeScale, applied, world transforms updated.
    void UpdateSkeleton(float delta);

    std::string_view TypeName() const override { return "SkeletonAnimation"; }

protected:
    std::unique_ptr<skel::AnimationState> state_;
};

// Drawn in its canvas, not by cameras: skeleton units are its RectTransform's units, with
// "UI/Default" (additive slots "Legacy Shaders/Particles/Additive"), inside the masks around it.
class SkeletonGraphic : public SkeletonAnimation, public CanvasGeometry {
public:
    std::string_view TypeName() const override { return "SkeletonGraphic"; }
    bool WorldBounds(glm::vec3*, glm::vec3*) const override { return false; }
    void Render(RenderContext&) override {}
    void PopulateCanvasGeometry(std::vector<render::Vertex>& verts, std::vector<uint32_t>& idx,
                                std::vector<CanvasGeometry::Part>& parts) override;
};

void RegisterSkeletonComponents();
int InstallSkeletons(Player& player);

}  // namespace engine
