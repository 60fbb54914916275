#include "engine/core/game_object.h"

#include <stdexcept>

#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace engine {

// ---- Component

Component::Component(const Component& other) : Object(other) {}

Component::~Component() { World::UnindexComponent(this); }

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

std::string_view Component::TypeName() const {
    return type_ ? std::string_view(type_->name) : std::string_view("Component");
}

void Component::SetName(std::string name) {
    if (gameObject_) gameObject_->SetName(std::move(name));
    else Object::SetName(std::move(name));
}

const std::string& Component::tag() const {
    static const std::string untagged = "Untagged";
    return gameObject_ ? gameObject_->tag() : untagged;
}

bool Component::CompareTag(std::string_view tag) const { return this->tag() == tag; }

void Component::DestroyNow() { World::DestroyComponent(this); }

// ---- Behaviour

Behaviour::Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

Behaviour::~Behaviour() {
    for (auto& r : routines_)
        if (r) r->owner_ = nullptr;
}

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    World::Refresh(this);
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    if (!routine.valid()) return nullptr;
    GameObject* go = gameObject();
    if (IsDestroyed() || !go || go->IsDestroyed() || go->internal_Destroying()) {
        Log::Error("Coroutine couldn't be started because the behaviour has been destroyed");
        return nullptr;
    }
    if (!go->activeInHierarchy()) {
        Log::Error("Coroutine couldn't be started because the the game object '" + go->name() + "' is inactive!");
        return nullptr;
    }
    return Routines::StartOwned(std::move(routine), this);
}

void Behaviour::StopRoutine(const RoutineHandle& routine) {
    if (routine && routine->owner_ == this) routine->Stop();
}

void Behaviour::StopAllRoutines() {
    if (routines_.empty()) return;
    auto list = std::move(routines_);
    routines_.clear();
    for (auto& r : list) {
        if (!r) continue;
        r->owner_ = nullptr;
        r->ownerIndex_ = -1;
        r->Stop();
    }
}

// ---- GameObject

std::shared_ptr<GameObject> GameObject::CreateAsset(std::string name, bool rectTransform) {
    std::shared_ptr<GameObject> go(new GameObject());
    go->asset_ = true;
    go->scene_ = kAssetScene;
    go->SetName(std::move(name));
    go->AttachTransform(rectTransform);
    return go;
}

std::shared_ptr<GameObject> GameObject::Create(std::string name, bool rectTransform) {
    std::shared_ptr<GameObject> go(new GameObject());
    go->SetName(std::move(name));
    World::Add(go);
    go->AttachTransform(rectTransform);
    return go;
}

void GameObject::AttachTransform(bool rectTransform) {
    auto* go = this;
    std::shared_ptr<Transform> t;
    if (rectTransform) t = std::make_shared<RectTransform>();
    else t = std::make_shared<Transform>();
    t->gameObject_ = go;
    t->Object::SetName(name());
    t->type_ = rectTransform ? static_cast<const TypeInfo*>(TypeOf<RectTransform>()) : TypeOf<Transform>();
    go->transform_ = t.get();
    go->components_.push_back(std::move(t));
    World::IndexComponent(go->transform_);
}

void GameObject::SetName(std::string name) {
    for (auto& c : components_) c->Object::SetName(name);
    Object::SetName(std::move(name));
}

GameObject::~GameObject() {
    for (auto& c : components_) c->gameObject_ = nullptr;
}

void GameObject::SetActive(bool active) {
    if (IsDestroyed())
        throw std::runtime_error("The object of type 'GameObject' has been destroyed but you are still trying to access it.");
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    World::RefreshTree(this);
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    layer_ = layer;
}

Component* GameObject::AddCreated(std::shared_ptr<Component> c, const TypeInfo* type) {
    if (!c) return nullptr;
    if (IsDestroyed() || destroying_) {
        Log::Error("AddComponent: the game object '" + name() + "' has been destroyed");
        return nullptr;
    }
    if (dynamic_cast<Transform*>(c.get())) {
        Log::Error("AddComponent: '" + name() + "' already has a Transform");
        return nullptr;
    }
    c->gameObject_ = this;
    c->Object::SetName(name());
    c->type_ = type;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    World::IndexComponent(raw);
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
        b->callbacks_ = type ? type->callbacks : 0;
        World::OnComponentAdded(b);
    }
    return raw;
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const TypeInfo* type = TypeRegistry::Find(typeName);
    if (!type) {
        Log::Error("AddComponent: no component type named '" + std::string(typeName) + "'");
        return nullptr;
    }
    return AddComponent(type);
}

Component* GameObject::AddComponent(const TypeInfo* type) {
    if (!type) return nullptr;
    if (type->isTransform) {
        if (type->isInstance(transform_)) return transform_;
        Log::Error("AddComponent: '" + name() + "' already has a Transform");
        return nullptr;
    }
    if (!type->create) {
        Log::Error("AddComponent: the type '" + type->name + "' is abstract");
        return nullptr;
    }
    return AddCreated(type->create(), type);
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    return GetComponent(TypeRegistry::Find(typeName));
}

Component* GameObject::GetComponent(const TypeInfo* type) const {
    if (!type) return nullptr;
    for (const auto& c : components_)
        if (type->isInstance(c.get())) return c.get();
    return nullptr;
}

std::vector<Component*> GameObject::GetComponents(const TypeInfo* type) const {
    std::vector<Component*> out;
    if (!type) return out;
    for (const auto& c : components_)
        if (type->isInstance(c.get())) out.push_back(c.get());
    return out;
}

std::vector<Component*> GameObject::GetComponentsInChildren(const TypeInfo* type, bool includeInactive) const {
    std::vector<Component*> out;
    if (!type) return out;
    std::vector<const GameObject*> stack{this};
    while (!stack.empty()) {
        const GameObject* go = stack.back();
        stack.pop_back();
        if (!includeInactive && !go->activeInHierarchy_) continue;
        for (const auto& c : go->components_)
            if (type->isInstance(c.get())) out.push_back(c.get());
        const auto& kids = go->transform_->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
    }
    return out;
}

void GameObject::DestroyNow() { World::DestroyGameObject(this); }

GameObject* GameObject::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    if (name.find('/') == std::string_view::npos) {
        GameObject* found = nullptr;
        World::ForEachObject([&](GameObject* go) {
            if (!found && go->activeInHierarchy() && go->name() == name) found = go;
        });
        return found;
    }
    if (name.front() == '/') name.remove_prefix(1);
    size_t slash = name.find('/');
    std::string_view first = name.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    GameObject* found = nullptr;
    World::ForEachObject([&](GameObject* go) {
        if (found || go->transform()->parent() || go->name() != first) return;
        Transform* t = rest.empty() ? go->transform() : go->transform()->Find(rest);
        if (t && t->gameObject()->activeInHierarchy()) found = t->gameObject();
    });
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    World::ForEachObject([&](GameObject* go) {
        if (!found && go->activeInHierarchy() && go->tag() == tag) found = go;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    World::ForEachObject([&](GameObject* go) {
        if (go->activeInHierarchy() && go->tag() == tag) out.push_back(go);
    });
    return out;
}

}  // namespace engine
