#pragma once
// UI objects for picture tests, placed in pixels from their parent's bottom left corner.
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/graphic.h"

namespace testing_support {

// A root overlay canvas covering the screen.
inline engine::GameObject* MakeCanvas(const char* name = "Canvas") {
    auto go = engine::GameObject::Create(name, true);
    go->AddComponent<engine::Canvas>();
    return go.get();
}

// A UI child of `parent` at (x, y) from its bottom left, w x h (anchors and pivot at the corner).
inline engine::GameObject* PutObject(engine::GameObject* parent, const char* name, float x, float y, float w,
                                     float h) {
    auto go = engine::GameObject::Create(name, true);
    go->transform()->SetParent(parent->transform(), false);
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x, y});
    return go.get();
}

// The same with a component G added; returns it.
template <class G>
G* Put(engine::GameObject* parent, const char* name, float x, float y, float w, float h) {
    return PutObject(parent, name, x, y, w, h)->AddComponent<G>();
}

}  // namespace testing_support
