// GameObject: its own members plus those of its transform (returning game objects).
#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/placement_members.h"
#include "lua/state/lua_static.h"
#include "services/scene_utils/scene_utils.h"

using engine::Component;
using engine::GameObject;
using engine::Transform;
using lua::bind::Named;
using lua::bind::Results;

namespace lua::bindings {
namespace {

// Builds the Lua view of a game object from its own members, component lookups and the placement
// members of its transform. Lookups take a type name from the script and return the component
// paired with a class name, which tells the Lua side which class table to use. The two small
// conversions between object and transform let the shared placement code run on a GameObject and
// hand back game objects. Members are collected on one builder, and Build comes last.
Transform& TransformOfSelf(GameObject& g) { return *g.transform(); }
// Passes null through, so a failed transform lookup becomes a null game object instead of a crash.
GameObject* ObjectOf(Transform* t) { return t ? t->gameObject() : nullptr; }

// Labels the whole list with the name the script asked for, even where a component's real type is
// derived from it. Order and length are kept.
std::vector<Named> NamedAll(const std::vector<Component*>& list, std::string_view typeName) {
    std::vector<Named> out;
    out.reserve(list.size());
    for (Component* c : list) out.push_back(Named{lua::bind::EngineObject(c), std::string(typeName)});
    return out;
}

// The label is attached even when no component is found, so the result is then a null object that
// still carries the type name.
Named GetComponent(GameObject& g, std::string_view typeName) {
    return Named{lua::bind::EngineObject(ExpandUtils::ToGetComponent(&g, typeName)), std::string(typeName)};
}

// A name known to LuaStatic is added by its type; any other name goes to the overload that takes
// the text itself. Either way the result is labelled with the name as the script wrote it.
Named AddComponent(GameObject& g, std::string_view typeName) {
    const auto* t = LuaStatic::FindType(typeName);
    Component* c = t ? g.AddComponent(t) : g.AddComponent(typeName);
    return Named{lua::bind::EngineObject(c), std::string(typeName)};
}

// With mtName the caller chooses the class table for the result; without it, the table follows the
// object's runtime type.
Named Find(std::string_view name, std::optional<std::string> mtName) {
    GameObject* g = GameObject::Find(name);
    LuaObject o = lua::bind::EngineObject(g);
    if (mtName) return Named{std::move(o), *mtName};
    return lua::bind::RuntimeTyped(std::move(o));
}

std::vector<GameObject*> ObjectsWithComponentInChildren(GameObject& g, std::string_view typeName, bool includeInactive) {
    std::vector<GameObject*> out;
    for (Component* c : LuaStatic::GetComponentsInChildren(&g, typeName, includeInactive)) {
        GameObject* owner = c->gameObject();
        // Lists an owner once even if it has several matching components: owners A, A, B give A,
        // B. Only the last entry is compared, so this relies on the components of one object
        // arriving next to each other.
        if (owner && (out.empty() || out.back() != owner)) out.push_back(owner);
    }
    return out;
}

// The enabled renderers on the object and its active descendants, each with the class table of its
// kind (skinned mesh, mesh, or plain renderer).
std::vector<Named> RenderersInChildren(GameObject& g) {
    std::vector<Named> out;
    const engine::TypeInfo* skinned = engine::TypeRegistry::Find("SkinnedMeshRenderer");
    const engine::TypeInfo* mesh = engine::TypeRegistry::Find("MeshRenderer");
    for (Component* c : LuaStatic::GetComponentsInChildren(&g, "Renderer", false)) {
        // Only renderers that are Behaviours can be switched off this way; any other component
        // passes the test and is kept.
        if (auto* b = dynamic_cast<engine::Behaviour*>(c); b && !b->enabled()) continue;
        const engine::TypeInfo* t = c->type();
        const char* kind = "Renderer";
        // The skinned kind is tested first and wins if a type matches both. IsA also accepts
        // derived types, which get the name of their base kind. A component without type
        // information, or a kind missing from the registry, falls back to plain Renderer.
        if (t && skinned && t->IsA(skinned)) kind = "SkinnedMeshRenderer";
        else if (t && mesh && t->IsA(mesh)) kind = "MeshRenderer";
        out.push_back(Named{lua::bind::EngineObject(c), kind});
    }
    return out;
}

}  // namespace

BindingClass BindGameObject() {
    // A named builder, not one chained expression, because AddPlacementMembers has to add to it
    // before Build.
    lua::bind::ClassBuilder<GameObject> b("GameObject", "Object");
    // The default name is used only when the argument is absent; an empty string is a given name
    // and is passed on as it is.
    b.Ctor<[](std::optional<std::string> name) { return GameObject::Create(name ? *name : "New Game Object"); }>()
        .Get<&GameObject::activeSelf>("activeSelf")
        .Get<&GameObject::activeInHierarchy>("activeInHierarchy")
        .Method<&GameObject::SetActive, lua::bind::kNoNullCheck>("SetActive")
        .Prop<&GameObject::layer, &GameObject::SetLayer>("layer")
        .Prop<[](const GameObject& g) -> const std::string& { return g.tag(); }, [](GameObject& g, std::string tag) { g.SetTag(std::move(tag)); }>("tag")
        .Method<&GameObject::CompareTag>("CompareTag")
        .Get<&GameObject::transform>("transform")
        .Get<[](GameObject& g) { return &g; }>("gameObject")
        .Static<&Find>("Find")
        .Static<[](std::string_view tag) { return GameObject::FindWithTag(tag); }>("FindWithTag")
        .Static<[](std::string_view tag) { return GameObject::FindGameObjectsWithTag(tag); }>("FindGameObjectsWithTag")
        .Method<[](GameObject& g, std::string_view path) { return ObjectOf(g.transform()->Find(path)); }>("FindDirect")
        .Method<[](GameObject& g, lua_State* L, std::string_view path) {
            // A missing child returns no value at all, not a null object. An assignment in Lua
            // still sees nil, but a call used as the last argument of another call adds no
            // argument there.
            GameObject* found = LuaStatic::FindChild(&g, path);
            if (found == nullptr) return Results{0};
            lua::bind::detail::PushValue(L, found);
            return Results{1};
        }, lua::bind::kNoNullCheck>("FindChild")
        .Method<[](GameObject& g, std::string_view name, bool recursive) {
            return LuaStatic::FindChildDirect(&g, name, recursive);
        }>("FindChildDirect")
        .Method<[](GameObject& g, std::string_view prefix, bool recursive) {
            return LuaStatic::FindChildByPrefix(&g, prefix, recursive);
        }>("FindChildByPrefix")
        .Method<&GetComponent>("GetComponent")
        .Method<&AddComponent>("AddComponent")
        .Method<[](GameObject& g, std::string_view typeName) {
            return Named{lua::bind::EngineObject(LuaStatic::GetComponentInChildren(&g, typeName)), std::string(typeName)};
        }>("GetComponentInChildren")
        .Method<[](GameObject& g, std::string_view typeName) {
            return NamedAll(LuaStatic::GetComponents(&g, typeName), typeName);
        }>("GetComponents")
        .Method<[](GameObject& g, std::string_view typeName, bool includeInactive) {
            return NamedAll(LuaStatic::GetComponentsInChildren(&g, typeName, includeInactive), typeName);
        }>("GetComponentsInChildren")
        .Method<&ObjectsWithComponentInChildren>("GetSceneObjectWithComponentInChildren")
        .Method<&RenderersInChildren>("GetRenderersInChildren")
        .Method<[](GameObject& g, int layer, bool allChildren) { LuaStatic::SetLayer(&g, layer, allChildren); }>("SetLayer")
        .Method<[](GameObject& g, bool hide) { LuaStatic::RenderHide(&g, hide); }>("RenderHide")
        .Method<[](GameObject&) {}>("BringUIPanelTopDepth");
    // Adds the transform's placement members to the same class: TransformOfSelf supplies the
    // transform to work on, and ObjectOf turns transforms in results into game objects. It must
    // run before Build.
    AddPlacementMembers<GameObject, &TransformOfSelf, &ObjectOf>(b);
    return b.Build();
}

}  // namespace lua::bindings
