#pragma once
// Flip-books and image switches on whatever display target the object carries (a UI Image, a
// SpriteRenderer, or for PlayFrameAnim a MeshRenderer's own material):
//   SpriteAnimation   named actions (ItemAction: a name and its frames) stepped on scaled frame time,
//                     at most one frame per engine frame; a non-looping action holds its last frame
//                     until its duration has passed (real time), then plays "idle" or hides the object
//   SpriteSequence    one looping list on a UI Image
//   SpriteSwitch      shows sprites[status]
//   ButtonSpriteSwitch  normalSprite / disableSprite
//   SpriteHolders     named sprite lists (AtlasSprites) for the scripts
//   PlayFrameAnim     "_MainTex" / "_MaskTex" of the first MeshRenderer below the object, stepped on
//                     the engine's monotonic real time; a non-looping run stops on its last texture
// An empty list shows nothing.
#include <memory>
#include <string>
#include <vector>

#include "components/script/object_ref.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"

namespace components {

// A component of the object itself, found at run time: a copy (a clone) looks up its own again.
template <class T>
class OwnRef {
public:
    OwnRef() = default;
    OwnRef(const OwnRef&) {}
    OwnRef& operator=(const OwnRef&) { return *this; }
    T* get() const { return ref_.get(); }
    void set(T* p) { ref_ = ObjectRef<T>(p); }

private:
    ObjectRef<T> ref_;
};

using SpriteList = std::vector<std::shared_ptr<engine::Sprite>>;

// One named action of a SpriteAnimation.
class ItemAction {
public:
    std::string name;
    SpriteList list;
};

// One named sprite list of a SpriteHolders.
class AtlasSprites {
public:
    std::string atlastName;
    SpriteList sprites;
};

// Shows a sprite on the image and on the sprite renderer (each when present).
void ShowSprite(engine::Image* image, engine::SpriteRenderer* renderer, const std::shared_ptr<engine::Sprite>& s);

class SpriteAnimation : public engine::Behaviour {
public:
    std::vector<std::shared_ptr<ItemAction>> actions;
    float interval = 0.1f;
    std::string defaultAction;
    bool mIsNativeSize = true;

    SpriteAnimation() = default;
    // Actions are copied, so a clone changes its own.
    SpriteAnimation(const SpriteAnimation& other);

    void PlayAction(const std::string& action, bool loop);
    void PlayActionWithDuration(const std::string& action, bool loop, float duration);
    void StopAction() { listCurrent_.reset(); }
    void SetIsNativeSize(bool isset) { mIsNativeSize = isset; }
    void ActionExchange(const std::string& sName, const std::string& dName);

    void Awake() override;
    void Update() override;

    bool playing() const { return listCurrent_ != nullptr; }
    int spriteIndex() const { return spriteIndex_; }
    const std::string& lastAction() const { return lastAction_; }
    const SpriteList* listCurrent() const { return listCurrent_.get(); }

private:
    std::shared_ptr<const SpriteList> Find(const std::string& name) const;

    // The list being played: a copy, so an exchange or a script's edit applies at the next PlayAction.
    std::shared_ptr<const SpriteList> listCurrent_;
    float timeCurrent_ = 0, timeLast_ = 0;
    int spriteIndex_ = 1;
    std::string lastAction_;
    double actionBegin_ = 0;
    float actionDuration_ = 0;
    bool mLoop_ = false;
    OwnRef<engine::SpriteRenderer> spriteRenderer_;
    OwnRef<engine::Image> image_;
};

class SpriteSequence : public engine::Behaviour {
public:
    float speed = 0.02f;
    SpriteList sprites;

    void Awake() override;
    void Update() override;
    int index() const { return index_; }

private:
    OwnRef<engine::Image> img_;
    float time_ = 0;
    int index_ = 1;
};

class SpriteSwitch : public engine::Behaviour {
public:
    SpriteList sprites;
    int status = 0;
    void SetStatus(int s);
};

class ButtonSpriteSwitch : public engine::Behaviour {
public:
    std::shared_ptr<engine::Sprite> normalSprite;
    std::shared_ptr<engine::Sprite> disableSprite;
    bool status = true;
    void SetStatus(bool s);
    void Awake() override { SetStatus(status); }
};

class SpriteHolders : public engine::Behaviour {
public:
    std::vector<std::shared_ptr<AtlasSprites>> sprites;
    SpriteHolders() = default;
    SpriteHolders(const SpriteHolders& other);
    // The sprites of the first entry named atlasName (a copy), or none.
    SpriteList GetSprites(const std::string& atlasName) const;
};

class PlayFrameAnim : public engine::Behaviour {
public:
    std::vector<std::shared_ptr<engine::Texture2D>> mMainTexList;
    std::vector<std::shared_ptr<engine::Texture2D>> mSubTTexList;
    bool mIsPlaying = false;
    bool mIsLoop = true;
    float mSeconds = 0;

    void Update() override;
    int frameIndex() const { return mCurFrameIdx_; }
    bool finished() const { return finished_; }

private:
    double lastStep_ = 0;
    bool stepped_ = false;
    bool finished_ = false;
    int mCurFrameIdx_ = 0;
    OwnRef<engine::MeshRenderer> render_;
};

}  // namespace components
