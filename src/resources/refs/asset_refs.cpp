/*
 * Components here fetch an asset by bundle and asset name once they start, then put the result
 * onto their own game object. Requests go through Request, and their callbacks are wrapped by
 * ForLive, so an answer reaches a component only while it still exists. Loading takes time, so
 * callbacks look their target component up again instead of keeping a pointer from the start.
 * SpineDestroyAssetRef goes on after Start: its Update repeats the request and polls until the
 * skeletons on the object are ready, with one loading flag and one failure count shared by the
 * world and the UI skeleton.
 */
#include "resources/refs/asset_refs.h"

#include "engine/anim/animator.h"
#include "engine/assets/animator_controller.h"
#include "engine/assets/skeleton_data.h"
#include "engine/assets/sprite.h"
#include "engine/assets/sprite_atlas.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/log/log.h"
#include "engine/ui/graphic.h"
#include "resources/loader/asset_bundle_loader.h"
#include "util/text/format.h"

namespace resources {

namespace {

// Runs `f` with the component when it is still alive at the loader's answer.
template <class T, class F>
AssetBundleLoader::Callback ForLive(T* self, F f) {
    // The weak pointer decides whether the raw self may be used; self is not touched before the
    // lock succeeds. The locked pointer p stays in scope during the call, so the component's
    // memory outlasts f even if f drops the other references.
    return [weak = std::weak_ptr<engine::Object>(engine::Share<engine::Object>(self)), self, f](engine::AssetPtr obj) {
        auto p = weak.lock();
        // A component can be destroyed while something still holds a shared reference to it, so a
        // successful lock alone is not enough.
        if (!p || p->IsDestroyed()) return;
        f(self, std::move(obj));
    };
}

// With no loader instance nothing is requested and the callback is dropped uncalled, so the caller
// gets no answer at all, not a null one.
void Request(const std::string& bundle, const std::string& asset, const std::string& kind,
             AssetBundleLoader::Callback callback) {
    AssetBundleLoader* loader = AssetBundleLoader::GetInstance();
    if (!loader) return;
    loader->LoadAssetAsync(bundle, asset, kind, std::move(callback));
}

}  // namespace

void LogLoadFailure(const std::string& bundle, const std::string& asset) {
    engine::Log::Error(util::text::FormatText("资源加载失败: {0} {1}", bundle, asset));
}

// ---- AssetReload

void AssetReload::Start() {
    Request(assetbundleName, assetName, "", ForLive(this, [](AssetReload* self, engine::AssetPtr obj) {
                auto tpl = std::dynamic_pointer_cast<engine::GameObject>(obj);
                // An asset of another type fails the cast and is logged just like a missing one.
                if (!tpl) {
                    LogLoadFailure(self->assetbundleName, self->assetName);
                    return;
                }
                auto child = engine::Object::Instantiate(tpl.get(), self->transform());
                if (!child) return;
                // These values replace whatever the template's root carried: only the position is
                // configurable, while rotation becomes the identity (glm takes w first) and scale
                // becomes one.
                child->transform()->SetLocalPosition(self->localPosition);
                child->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
                child->transform()->SetLocalScale(glm::vec3(1.0f));
            }));
}

// ---- TextureReload

std::string TextureReload::AtlasAssetName(const std::string& bundle) {
    // The tag is the part between the first and second slash. For "ui/icons/small" slash is 2 and
    // end is 8, so the tag is the 5 characters "icons" and the result is
    // "Assets/Arts/ui/icons/small/icons.spriteatlas". For "ui/icons" there is no second slash and
    // the tag runs to the end of the name.
    const size_t slash = bundle.find('/');
    if (slash == std::string::npos) return {};
    const size_t end = bundle.find('/', slash + 1);
    const std::string tag = bundle.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
    return "Assets/Arts/" + bundle + "/" + tag + ".spriteatlas";
}

void TextureReload::Start() {
    if (!needReload || assetbundleName.empty() || spriteName.empty()) return;
    const std::string atlas = AtlasAssetName(assetbundleName);
    if (atlas.empty()) {
        engine::Log::Warning("TextureReload on " + gameObject()->name() + ": the bundle name \"" + assetbundleName +
                             "\" has no \"/\", so it names no atlas");
        return;
    }
    // Checked before the request so that no load is spent on an object without an image.
    if (!gameObject()->GetComponent<engine::Image>()) return;
    Request(assetbundleName, atlas, "", ForLive(this, [](TextureReload* self, engine::AssetPtr obj) {
                auto a = std::dynamic_pointer_cast<engine::SpriteAtlas>(obj);
                auto* image = self->gameObject()->GetComponent<engine::Image>();
                if (!a || !engine::IsAlive(image)) {
                    LogLoadFailure(self->assetbundleName, self->spriteName);
                    return;
                }
                // A null sprite from the atlas leaves the image's current sprite in place.
                if (auto sprite = a->GetSprite(self->spriteName)) image->SetSprite(std::move(sprite));
            }));
}

// ---- SingleImageReload

void SingleImageReload::Start() {
    if (!needReload || assetbundleName.empty() || assetPath.empty()) return;
    if (!gameObject()->GetComponent<engine::Image>()) return;
    Request(assetbundleName, assetPath, "Sprite", ForLive(this, [](SingleImageReload* self, engine::AssetPtr obj) {
                auto* image = self->gameObject()->GetComponent<engine::Image>();
                if (!obj) LogLoadFailure(self->assetbundleName, self->assetPath);
                // Unlike TextureReload, this also passes on a failed answer: null, or an asset
                // that is no sprite, is set as a null sprite.
                if (engine::IsAlive(image)) image->SetSprite(std::dynamic_pointer_cast<engine::Sprite>(obj));
            }));
}

// ---- AnimatorReload

void AnimatorReload::Start() {
    auto* animator = gameObject()->GetComponent<engine::Animator>();
    // An animator that already has a controller keeps it, and nothing is loaded.
    if (!animator || animator->runtimeAnimatorController()) return;
    Request(assetbundleName, assetName, "", ForLive(this, [](AnimatorReload* self, engine::AssetPtr obj) {
                auto* a = self->gameObject()->GetComponent<engine::Animator>();
                if (!obj) LogLoadFailure(self->assetbundleName, self->assetName);
                if (engine::IsAlive(a)) a->SetRuntimeAnimatorController(std::dynamic_pointer_cast<engine::AnimatorController>(obj));
            }));
}

// ---- SpineDestroyAssetRef

engine::SkeletonAnimation* SpineDestroyAssetRef::World() {
    // The cached raw pointer is dereferenced only after the weak reference shows that it still
    // exists, so the order of these tests matters. A search that finds nothing is repeated on the
    // next call, which picks up a skeleton added later.
    if (!skeleton || skeletonRef_.expired() || skeleton->IsDestroyed()) {
        skeleton = nullptr;
        // SkeletonGraphic derives from SkeletonAnimation, so the UI skeleton has to be filtered
        // out here; Ui() handles it.
        for (auto* s : gameObject()->GetComponents<engine::SkeletonAnimation>())
            if (!dynamic_cast<engine::SkeletonGraphic*>(s)) {
                skeleton = s;
                skeletonRef_ = engine::Share<engine::Object>(s);
                break;
            }
    }
    return skeleton;
}

engine::SkeletonGraphic* SpineDestroyAssetRef::Ui() {
    if (!graphic || graphicRef_.expired() || graphic->IsDestroyed()) {
        graphic = gameObject()->GetComponent<engine::SkeletonGraphic>();
        if (graphic) graphicRef_ = engine::Share<engine::Object>(graphic);
    }
    return graphic;
}

void SpineDestroyAssetRef::Load(bool forGraphic) {
    loading = true;
    Request(assetbundleName, assetName, "", ForLive(this, [forGraphic](SpineDestroyAssetRef* self, engine::AssetPtr obj) {
                // Cleared before the result is looked at, so that after a failure the next
                // Initialize may ask again.
                self->loading = false;
                auto data = std::dynamic_pointer_cast<engine::SkeletonData>(obj);
                if (!data) {
                    // Retried once; the first failure is logged.
                    if (++self->failures_ == 1) LogLoadFailure(self->assetbundleName, self->assetName);
                    return;
                }
                // The skeleton is looked up at the time of the answer; if it has gone, the data is
                // simply let go.
                engine::SkeletonAnimation* s = forGraphic ? self->Ui() : self->World();
                if (!s) return;
                s->ClearState();
                s->skeletonDataAsset = std::move(data);
                s->Initialize(true);
            }));
}

void SpineDestroyAssetRef::Initialize() {
    // Failures of both skeletons add up in one count. With a missing asset the first failure makes
    // it 1 and is logged, a later Update asks again, and the second makes it 2, which ends the
    // requests here.
    if (failures_ >= 2) return;
    if (engine::SkeletonAnimation* s = World(); s && !s->skeletonDataAsset && !loading) Load(false);
    // The count is tested again because the Load above may already have been answered, and may
    // have failed, before it returned.
    if (engine::SkeletonGraphic* g = Ui(); g && !g->skeletonDataAsset && !loading && failures_ < 2) Load(true);
}

void SpineDestroyAssetRef::Start() { Initialize(); }

void SpineDestroyAssetRef::Update() {
    if (inited) return;
    Initialize();
    // Each skeleton on the object tells Lua once when it is ready; ready when all of them are.
    auto ready = [](engine::SkeletonAnimation* s) { return s && s->state() && s->skeleton() && s->skeletonDataAsset; };
    engine::SkeletonAnimation* w = World();
    engine::SkeletonGraphic* g = Ui();
    // The two "now" flags are true only in the update where a skeleton first becomes ready. If the
    // world skeleton is ready first, the callback runs once and inited stays false; when the UI
    // skeleton follows, inited turns true and the callback runs again. With no skeleton on the
    // object inited stays false.
    const bool worldNow = !worldReady_ && ready(w);
    const bool uiNow = !uiReady_ && ready(g);
    worldReady_ = worldReady_ || worldNow;
    uiReady_ = uiReady_ || uiNow;
    inited = (w || g) && (!w || worldReady_) && (!g || uiReady_);
    // Called only after the flags and inited are up to date, so that the callback sees the current
    // state.
    if (worldNow && m_luaCallback) m_luaCallback();
    if (IsDestroyed()) return;  // the callback may destroy this
    if (uiNow && m_luaCallback) m_luaCallback();
}

void SpineDestroyAssetRef::GetDataAssetIsLoaded(std::function<void()> callback) {
    // One callback is kept, and a new one replaces it. If everything is ready already it is called
    // at once, a single time even with two skeletons; otherwise Update calls it.
    m_luaCallback = std::move(callback);
    if (m_luaCallback && inited) m_luaCallback();
}

void SpineDestroyAssetRef::OnDestroy() {
    // This skeleton's use of the data ends; the model is freed once no other skeleton uses it.
    for (engine::SkeletonAnimation* s : {static_cast<engine::SkeletonAnimation*>(World()),
                                         static_cast<engine::SkeletonAnimation*>(Ui())}) {
        if (!s || !s->skeletonDataAsset) continue;
        s->ClearState();
        s->skeletonDataAsset.reset();
    }
    m_luaCallback = nullptr;
}

}  // namespace resources
