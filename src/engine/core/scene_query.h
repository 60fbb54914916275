#pragma once
// Finding components among the loaded scene objects.
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace engine {

struct TypeInfo;

namespace detail {
template <class T>
bool IsComponentOf(const Component* c) {
    return dynamic_cast<const T*>(c) != nullptr;
}
}  // namespace detail

// Components of type T on loaded scene objects (creation order). Only active objects and enabled
// behaviours unless includeInactive. Answered from the world's index by type (World::ComponentsOfType).
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    World::TypeQuery query{includeInactive, std::is_base_of_v<Behaviour, T>};
    for (Component* c : World::ComponentsOfType(&detail::IsComponentOf<T>, query)) out.push_back(dynamic_cast<T*>(c));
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
