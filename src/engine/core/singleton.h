#pragma once
// The convention of every manager and bridge: one behaviour reached through GetInstance().
//
//   ECTimerManager* ECTimerManager::GetInstance() {
//       return engine::FindOrCreateSingleton<ECTimerManager>("ECTimerManager");
//   }
//
// FindOrCreateSingleton<T>(objectName) returns, in this order:
//   1. the recorded instance of T, when it is still alive;
//   2. else the first active T found among the loaded scene objects;
//   3. else a T on a new scene object named objectName (Awake and OnEnable run before it returns).
// In every case the instance is recorded and its scene object is marked to survive scene changes
// (DontDestroyOnLoad). A behaviour that records itself in Awake may call SetSingletonInstance<T>.
// Null only when the instance cannot be created (T not default constructible).
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
// TypeOf<T> is defined here: each user instantiates it, whatever the link order of the libraries.
#include "engine/core/type_registry.h"
#include "engine/core/scene_query.h"

namespace engine {

namespace detail {
// Weak, so that an instance freed with its scene object (World::Clear) is noticed safely.
template <class T>
std::weak_ptr<T>& SingletonSlot() {
    static std::weak_ptr<T> instance;
    return instance;
}
}  // namespace detail

template <class T>
void SetSingletonInstance(T* instance) {
    detail::SingletonSlot<T>() = Share(instance);
}

// The recorded instance when alive, else null (no search, no creation).
template <class T>
T* RecordedSingleton() {
    std::shared_ptr<T> r = detail::SingletonSlot<T>().lock();
    return IsAlive(r) && IsAlive(r->gameObject()) ? r.get() : nullptr;
}

template <class T>
T* FindOrCreateSingleton(std::string_view objectName) {
    T* instance = RecordedSingleton<T>();
    if (!instance) instance = FindObjectOfType<T>();
    if (!instance) {
        auto go = GameObject::Create(std::string(objectName));
        instance = go->AddComponent<T>();
    }
    detail::SingletonSlot<T>() = Share(instance);
    if (instance) Object::DontDestroyOnLoad(instance);
    return instance;
}

// Behaviours that also keep their instance in a static pointer of their own (`m_Instance`):
//   static Foo* GetInstance() { return engine::InstanceIn(m_Instance, "Foo"); }
//   void Awake() override { engine::RecordInstance(m_Instance, this); }
//   void OnDestroy() override { engine::ForgetInstance(m_Instance, this); }
template <class T>
T* InstanceIn(T*& slot, std::string_view objectName) {
    if (!IsAlive(slot)) slot = FindOrCreateSingleton<T>(objectName);
    return slot;
}
template <class T>
void RecordInstance(T*& slot, T* self) {
    if (!IsAlive(slot)) slot = self;
}
template <class T>
void ForgetInstance(T*& slot, const T* self) {
    if (slot == self) slot = nullptr;
}

}  // namespace engine
