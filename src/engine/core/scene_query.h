#pragma once
// Finding components among the loaded scene objects.
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace engine {

struct TypeInfo;

// Components of type T on loaded scene objects (creation order). Only active objects and enabled
// behaviours unless includeInactive.
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    World::ForEachObject([&](GameObject* go) {
        if (!includeInactive && !go->activeInHierarchy()) return;
        for (const auto& c : go->components()) {
            T* t = dynamic_cast<T*>(c.get());
            if (!t || c->IsDestroyed()) continue;
            if constexpr (std::is_base_of_v<Behaviour, T>) {
                if (!includeInactive && !t->enabled()) continue;
            }
            out.push_back(t);
        }
    });
    return out;
}

template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

// The same by registered type.
std::vector<Component*> FindObjectsOfType(const TypeInfo* type, bool includeInactive = false);

}  // namespace engine
