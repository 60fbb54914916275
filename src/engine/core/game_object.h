#pragma once
// Scene objects: a name, an active flag, a layer, a tag, a Transform (first component, always there)
// and further components.
//
// A game object is created active in the active scene (or in its parent's scene once parented) and
// lives there until destroyed or until a scene load replaces the scene (unless DontDestroyOnLoad).
// Getters return raw pointers that stay valid as long as the object exists; engine::Share(ptr) gives
// the owning shared_ptr for holders that must outlive a destruction.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

struct TypeInfo;
template <class T> TypeInfo* TypeOf();

class GameObject final : public Object {
public:
    // The scene object handle used for "survive scene changes".
    static constexpr int kDontDestroyOnLoadScene = -1;
    static constexpr int kAssetScene = -2;

    // New active game object with a Transform (or a RectTransform when `rectTransform`).
    static std::shared_ptr<GameObject> Create(std::string name = "New Game Object", bool rectTransform = false);
    // An object template (prefab): not a scene object, never found, its behaviours never run.
    // Instantiate makes live copies of it.
    static std::shared_ptr<GameObject> CreateAsset(std::string name = "New Game Object", bool rectTransform = false);
    bool isAsset() const { return asset_; }
    // Asset objects are owned by their template's root (nothing else holds them).
    void internal_OwnAsset(std::shared_ptr<GameObject> descendant) { ownedAssets_.push_back(std::move(descendant)); }
    ~GameObject() override;

    std::string_view TypeName() const override { return "GameObject"; }
    // Renames the object and its components (a component's name is its game object's).
    void SetName(std::string name) override;

    Transform* transform() const { return transform_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Runs OnEnable/OnDisable (and Awake the first time) on the behaviours of the subtree that change.
    void SetActive(bool active);  // throws std::runtime_error on a destroyed object

    int layer() const { return layer_; }
    void SetLayer(int layer);  // 0..31; other values are logged and ignored
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    // The scene handle (SceneManager) or kDontDestroyOnLoadScene.
    int scene() const { return scene_; }

    // Adding a second Transform fails (null). Behaviours get Awake/OnEnable at once when active.
    template <class T> T* AddComponent();
    // By registered name; null (and an error in the log) for an unknown or abstract type.
    Component* AddComponent(std::string_view typeName);
    Component* AddComponent(const TypeInfo* type);

    // First component that is a T (derived types count), in component order.
    template <class T> T* GetComponent() const;
    Component* GetComponent(std::string_view typeName) const;  // unknown names give null
    Component* GetComponent(const TypeInfo* type) const;
    template <class T> std::vector<T*> GetComponents() const;
    std::vector<Component*> GetComponents(const TypeInfo* type) const;
    // This object first, then its descendants depth first; inactive objects only when asked.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    std::vector<Component*> GetComponentsInChildren(const TypeInfo* type, bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    // An active object by name among loaded scene objects; "a/b/c" is a path from a root object
    // ("/a/b" too). Null when none.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);  // first active one
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    // Engine internals.
    void internal_SetScene(int scene) { scene_ = scene; }
    void internal_SetActiveInHierarchy(bool v) { activeInHierarchy_ = v; }
    bool internal_Destroying() const { return destroying_; }
    int internal_worldIndex = -1;
    // Attaches an already made component (clones, loaders). Null when it cannot be added.
    Component* internal_AddComponent(std::shared_ptr<Component> c, const TypeInfo* type) {
        return AddCreated(std::move(c), type);
    }

protected:
    void DestroyNow() override;

private:
    friend class World;
    friend class Transform;
    GameObject() = default;
    Component* AddCreated(std::shared_ptr<Component> c, const TypeInfo* type);
    void AttachTransform(bool rectTransform);
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    std::vector<std::shared_ptr<Component>> components_;
    Transform* transform_ = nullptr;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    int scene_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
    bool asset_ = false;
    std::vector<std::shared_ptr<GameObject>> ownedAssets_;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

}  // namespace engine

#include "engine/core/transform.h"

namespace engine {

template <class T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "components only");
    if constexpr (std::is_base_of_v<Transform, T>) {
        return nullptr;
    } else {
        return static_cast<T*>(AddCreated(std::make_shared<T>(), TypeOf<T>()));
    }
}

template <class T>
T* GameObject::GetComponent() const {
    if constexpr (std::is_base_of_v<Transform, T>) {
        return dynamic_cast<T*>(transform_);
    } else {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    if (!transform_) return;
    for (Transform* child : transform_->children()) {
        child->gameObject()->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

}  // namespace engine
