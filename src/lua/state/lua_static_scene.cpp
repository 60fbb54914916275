// LuaStatic's scene-graph searches over the engine layer.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "lua/state/lua_static.h"

namespace {

using engine::GameObject;

// Tests each child before its descendants and never tests obj itself, which must not be null. If
// the children are A (holding X) and then X, a recursive search for X returns the one inside A,
// not the direct child.
template <class Match>
GameObject* Walk(GameObject* obj, const Match& match, bool recursive) {
    for (engine::Transform* child : obj->transform()->children()) {
        GameObject* go = child->gameObject();
        // A child transform without a game object is skipped together with everything below it.
        if (go == nullptr) continue;
        if (match(go->name())) return go;
        if (recursive) {
            if (GameObject* found = Walk(go, match, true)) return found;
        }
    }
    return nullptr;
}

// Unlike Walk, this tries obj itself first, then each child's subtree in order.
engine::Component* FirstInChildren(GameObject* obj, const engine::TypeInfo* type) {
    if (engine::Component* c = obj->GetComponent(type)) return c;
    for (engine::Transform* child : obj->transform()->children()) {
        if (GameObject* go = child->gameObject()) {
            if (engine::Component* c = FirstInChildren(go, type)) return c;
        }
    }
    return nullptr;
}

}  // namespace

GameObject* LuaStatic::FindChildDirect(GameObject* obj, std::string_view name, bool recursive) {
    if (obj == nullptr) return nullptr;
    // Both special names are settled before the walk, so a child actually named "." or ".." can't
    // be found by this method. At a root, ".." gives null.
    if (name == ".") return obj;
    if (name == "..") {
        engine::Transform* parent = obj->transform()->parent();
        return parent ? parent->gameObject() : nullptr;
    }
    return Walk(obj, [name](const std::string& n) { return n == name; }, recursive);
}

GameObject* LuaStatic::FindChildByPrefix(GameObject* obj, std::string_view prefix, bool recursive) {
    if (obj == nullptr) return nullptr;
    // An empty prefix matches the first child; "." and ".." have no special meaning here.
    return Walk(obj, [prefix](const std::string& n) { return std::string_view(n).starts_with(prefix); }, recursive);
}

// For "a/b/c" the loop steps to direct child a, then to its direct child b, and then searches all
// of b's subtree for c. It doesn't backtrack: if the first a has no b, a second child named a is
// not tried.
GameObject* LuaStatic::FindChild(GameObject* obj, std::string_view path) {
    GameObject* current = obj;
    while (current != nullptr) {
        size_t slash = path.find('/');
        if (slash == std::string_view::npos) return FindChildDirect(current, path, true);
        std::string_view segment = path.substr(0, slash);
        if (segment.empty()) return nullptr;
        current = FindChildDirect(current, segment, false);
        // Cuts the segment and its slash, so the path shrinks on every pass and the loop ends.
        path.remove_prefix(slash + 1);
    }
    return nullptr;
}

void LuaStatic::SetLayer(GameObject* obj, int layer, bool allChildren) {
    if (obj == nullptr) return;
    obj->SetLayer(layer);
    if (!allChildren) return;
    for (engine::Transform* child : obj->transform()->children())
        if (GameObject* go = child->gameObject()) SetLayer(go, layer, true);
}

engine::Component* LuaStatic::GetComponentInChildren(GameObject* obj, std::string_view typeName) {
    // Resolved once, before the descent, so the recursion compares types without repeating the
    // name lookup.
    const engine::TypeInfo* type = FindType(typeName);
    if (obj == nullptr || type == nullptr) return nullptr;
    return FirstInChildren(obj, type);
}

std::vector<engine::Component*> LuaStatic::GetComponents(GameObject* obj, std::string_view typeName) {
    const engine::TypeInfo* type = FindType(typeName);
    if (obj == nullptr || type == nullptr) return {};
    return obj->GetComponents(type);
}

std::vector<engine::Component*> LuaStatic::GetComponentsInChildren(GameObject* obj, std::string_view typeName,
                                                                   bool includeInactive) {
    const engine::TypeInfo* type = FindType(typeName);
    if (obj == nullptr || type == nullptr) return {};
    return obj->GetComponentsInChildren(type, includeInactive);
}

void LuaStatic::RenderHide(GameObject* obj, bool hide) {
    if (obj == nullptr) return;
    // The renderers, and the frame-rate display, which draws in the OnGUI phase instead.
    for (std::string_view name : {"Renderer", "HUDFPS"}) {
        const engine::TypeInfo* type = engine::TypeRegistry::Find(name);
        // An unregistered name is passed over without stopping the other one from being handled.
        if (type == nullptr) continue;
        // Passing true includes inactive objects, so they already have the requested state when
        // they are activated later. Components that are not Behaviours are left alone.
        for (engine::Component* c : obj->GetComponentsInChildren(type, true))
            if (auto* b = dynamic_cast<engine::Behaviour*>(c)) b->SetEnabled(!hide);
    }
}

// The full name goes first, so a type registered with dots wins over its short form. At most two
// lookups are made: "A.B.C" tries "A.B.C" and then "C", never "B.C".
const engine::TypeInfo* LuaStatic::FindType(std::string_view typeName) {
    if (const engine::TypeInfo* t = engine::TypeRegistry::Find(typeName)) return t;
    size_t dot = typeName.rfind('.');
    if (dot != std::string_view::npos) return engine::TypeRegistry::Find(typeName.substr(dot + 1));
    return nullptr;
}
