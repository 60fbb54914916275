/*
 * Steps sprites and textures through lists and puts them on the display components of the object.
 * The animated components poll: Update returns early until a step is due, then advances one frame.
 * SpriteAnimation also takes commands between updates: PlayAction installs a copied list and
 * resets the clocks, and Update decides at the end of the list whether to hold, loop, fall back to
 * "idle" or deactivate the object. The two switches keep no clock and draw only in SetStatus.
 */
#include "components/sprite_anim/sprite_components.h"

#include "engine/core/time.h"

namespace components {

void ShowSprite(engine::Image* image, engine::SpriteRenderer* renderer, const std::shared_ptr<engine::Sprite>& s) {
    if (renderer) renderer->sprite = s;
    if (image) image->SetSprite(s);
}

// ---- SpriteAnimation

SpriteAnimation::SpriteAnimation(const SpriteAnimation& other)
    : engine::Behaviour(other),
      interval(other.interval),
      defaultAction(other.defaultAction),
      mIsNativeSize(other.mIsNativeSize) {
    // Playback members are left out of the initializers above, so a copy starts with no current
    // list. Null entries stay null at their positions, and the sprites themselves remain shared.
    actions.reserve(other.actions.size());
    for (const auto& a : other.actions) actions.push_back(a ? std::make_shared<ItemAction>(*a) : nullptr);
}

// Null means that no action has this name. An action with an empty list gives a non-null empty
// list, which PlayAction accepts.
std::shared_ptr<const SpriteList> SpriteAnimation::Find(const std::string& name) const {
    const ItemAction* found = nullptr;
    for (const auto& a : actions)
        if (a && a->name == name) found = a.get();  // the last match wins
    return found ? std::make_shared<const SpriteList>(found->list) : nullptr;
}

void SpriteAnimation::Awake() {
    spriteRenderer_.set(GetComponent<engine::SpriteRenderer>());
    image_.set(GetComponent<engine::Image>());
    if (!defaultAction.empty()) PlayAction(defaultAction, true);
}

void SpriteAnimation::PlayAction(const std::string& action, bool loop) {
    actionBegin_ = engine::Time::realtimeSinceStartupAsDouble();
    actionDuration_ = 0;
    // An unknown name keeps the list already playing, though the clocks, loop flag and last name
    // still change.
    if (auto list = Find(action)) listCurrent_ = std::move(list);
    mLoop_ = loop;
    timeCurrent_ = timeLast_ = 0;
    // Playing the same action again goes on from the current frame; only a different name starts
    // at frame 0.
    if (action != lastAction_) spriteIndex_ = 0;
    lastAction_ = action;
}

void SpriteAnimation::PlayActionWithDuration(const std::string& action, bool loop, float duration) {
    // PlayAction must come first, because it sets actionDuration_ back to 0.
    PlayAction(action, loop);
    actionDuration_ = duration;
}

void SpriteAnimation::ActionExchange(const std::string& sName, const std::string& dName) {
    // Both lists are copied before the loop writes. With A = [1, 2] and B = [3], A becomes [3] and
    // B still receives [1, 2]; entries sharing a name are all overwritten.
    auto s = Find(sName);
    auto d = Find(dName);
    if (!s || !d) return;
    for (auto& a : actions) {
        if (!a) continue;
        if (a->name == sName) a->list = *d;
        else if (a->name == dName) a->list = *s;
    }
    spriteIndex_ = 0;
}

void SpriteAnimation::Update() {
    if (!listCurrent_) return;
    timeLast_ += engine::Time::deltaTime();
    // timeCurrent_ marks the last step. With interval 0.1 and a delta of 0.25, one frame is shown
    // and the spare 0.15 is dropped.
    if (timeLast_ - timeCurrent_ < interval) return;
    timeCurrent_ = timeLast_;
    const int count = int(listCurrent_->size());
    // The index names the next frame, so the end is noticed one interval after the last frame
    // appeared. With three frames and time left, index 3 goes back to 2, frame 2 is shown again
    // and the index returns to 3.
    if (spriteIndex_ >= count) {
        if (engine::Time::realtimeSinceStartupAsDouble() - actionBegin_ >= double(actionDuration_)) {
            spriteIndex_ = 0;
            if (!mLoop_) {
                // mLoop_ stays false, so "idle" repeats by coming through here each time it ends.
                auto idle = Find("idle");
                if (!idle) {
                    listCurrent_.reset();
                    gameObject()->SetActive(false);
                    // The list was just reset, and the code below dereferences it.
                    return;
                }
                listCurrent_ = std::move(idle);
            }
        } else {
            spriteIndex_ = count - 1;
        }
    }
    if (spriteIndex_ < 0 || spriteIndex_ >= int(listCurrent_->size())) return;  // an empty list shows nothing
    const auto& sprite = (*listCurrent_)[size_t(spriteIndex_)];
    engine::Image* image = image_.get();
    ShowSprite(image, spriteRenderer_.get(), sprite);
    if (image && mIsNativeSize) image->SetNativeSize();
    ++spriteIndex_;
}

// ---- SpriteSequence

void SpriteSequence::Awake() { img_.set(GetComponent<engine::Image>()); }

void SpriteSequence::Update() {
    engine::Image* img = img_.get();
    if (!img) return;
    time_ += engine::Time::deltaTime();
    if (time_ < speed) return;
    // Overshoot is dropped. Since index_ starts at 1, the sprites [a, b, c] appear as b, c, a, b.
    time_ = 0;
    if (sprites.empty()) return;
    if (index_ >= int(sprites.size()) || index_ < 0) index_ = 0;
    img->SetSprite(sprites[size_t(index_)]);
    ++index_;
}

// ---- SpriteSwitch, ButtonSpriteSwitch

void SpriteSwitch::SetStatus(int s) {
    // A status out of range is ignored, leaving both the number and the picture as they were.
    if (s < 0 || s >= int(sprites.size())) return;
    status = s;
    ShowSprite(GetComponent<engine::Image>(), GetComponent<engine::SpriteRenderer>(), sprites[size_t(s)]);
}

void ButtonSpriteSwitch::SetStatus(bool s) {
    status = s;
    ShowSprite(GetComponent<engine::Image>(), GetComponent<engine::SpriteRenderer>(), s ? normalSprite : disableSprite);
}

// ---- SpriteHolders

SpriteHolders::SpriteHolders(const SpriteHolders& other) : engine::Behaviour(other) {
    sprites.reserve(other.sprites.size());
    for (const auto& a : other.sprites) sprites.push_back(a ? std::make_shared<AtlasSprites>(*a) : nullptr);
}

SpriteList SpriteHolders::GetSprites(const std::string& atlasName) const {
    for (const auto& a : sprites)
        if (a && a->atlastName == atlasName) return a->sprites;
    return {};
}

// ---- PlayFrameAnim

void PlayFrameAnim::Update() {
    if (!mIsPlaying || finished_) return;
    const double now = engine::Time::realtimeSinceStartupAsDouble();
    // The first step does not wait; later ones need mSeconds of real time since the previous step.
    if (stepped_ && now - lastStep_ < double(mSeconds)) return;
    lastStep_ = now;
    stepped_ = true;
    // The index moves before anything is shown. From 0, three looping textures appear as 1, 2, 0;
    // without looping, 1 and 2 are shown and the next step ends the run.
    ++mCurFrameIdx_;
    if (mCurFrameIdx_ >= int(mMainTexList.size())) {
        if (!mIsLoop) {
            // The run ends on its last texture; the index stays there.
            mCurFrameIdx_ = mMainTexList.empty() ? 0 : int(mMainTexList.size()) - 1;
            finished_ = true;
            return;
        }
        mCurFrameIdx_ = 0;
    }
    engine::MeshRenderer* r = render_.get();
    if (!r) {
        r = gameObject()->GetComponentInChildren<engine::MeshRenderer>(true);
        render_.set(r);
    }
    if (!r) return;
    const size_t i = size_t(mCurFrameIdx_);
    // The main list alone sets the length of the run. With four main and two sub textures, frames
    // 2 and 3 change only "_MainTex" and leave "_MaskTex" as it was.
    if (i < mMainTexList.size() || i < mSubTTexList.size()) {
        auto m = r->material();
        if (!m) return;
        if (i < mMainTexList.size()) m->SetTexture("_MainTex", mMainTexList[i]);
        if (i < mSubTTexList.size()) m->SetTexture("_MaskTex", mSubTTexList[i]);
    }
}

}  // namespace components
