#pragma once
// What the 3D and 2D worlds share: the list of enabled colliders, the bookkeeping of overlapping
// trigger pairs between steps, the delivery of trigger events and the checks of shape fields.
// Internal.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace engine::physics_detail {

enum class TriggerEvent { Enter, Stay, Exit };

// The enabled colliders of a world, in enable order; each gets its order number when it joins.
template <class C>
class ColliderList {
public:
    void Add(C* c) {
        if (std::find(items_.begin(), items_.end(), c) != items_.end()) return;
        c->internal_order = ++nextOrder_;
        items_.push_back(c);
    }
    void Remove(C* c) { items_.erase(std::remove(items_.begin(), items_.end(), c), items_.end()); }
    const std::vector<C*>& items() const { return items_; }
    size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<C*> items_;
    uint64_t nextOrder_ = 0;
};

template <class C>
class PairTracker {
public:
    // current: the pairs overlapping in this step. deliver(event, a, b) sends one event of a pair to
    // both of its objects. Order: exits, then enters, then stays, each by the colliders' enable order.
    template <class Deliver>
    void Update(const std::vector<std::pair<C*, C*>>& current, Deliver&& deliver) {
        std::map<Key, Pair> next;
        for (auto [a, b] : current) {
            if (a->internal_order > b->internal_order) std::swap(a, b);
            next.emplace(Key{a->internal_order, b->internal_order},
                         Pair{Share(a), Share(b), Share(a->gameObject()), Share(b->gameObject())});
        }
        std::vector<std::pair<TriggerEvent, Pair>> events;
        for (auto& [key, pair] : pairs_)
            if (!next.count(key)) events.emplace_back(TriggerEvent::Exit, pair);
        for (auto& [key, pair] : next)
            if (!pairs_.count(key)) events.emplace_back(TriggerEvent::Enter, pair);
        for (auto& [key, pair] : next)
            if (pairs_.count(key)) events.emplace_back(TriggerEvent::Stay, pair);
        pairs_ = std::move(next);
        World::DeferFree keep;  // a handler may destroy either object
        for (auto& [event, pair] : events) deliver(event, pair.a.get(), pair.b.get());
    }
    void Clear() { pairs_.clear(); }
    size_t size() const { return pairs_.size(); }

private:
    using Key = std::pair<uint64_t, uint64_t>;
    struct Pair {
        // Kept alive until the pair's exit is delivered, so a handler can still look at the other.
        std::shared_ptr<C> a, b;
        std::shared_ptr<GameObject> objectA, objectB;
    };
    std::map<Key, Pair> pairs_;
};

// Calls f(handler) for every enabled behaviour of obj's game object that is a Handler.
template <class Handler, class F>
void ForEachHandler(GameObject* go, F&& f) {
    if (!go || go->IsDestroyed()) return;
    std::vector<std::shared_ptr<Component>> components = go->components();  // handlers may add or remove
    for (const auto& c : components) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b || !b->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<Handler*>(b)) {
            try {
                f(h);
            } catch (const std::exception& e) {
                Log::Exception(std::string("trigger handler on \"") + go->name() + "\" failed: " + e.what());
            }
        }
    }
}

// Adds a problem to a collider's list of field problems (none kept when problems is null).
inline void Note(std::string* problems, const std::string& text) {
    if (!problems) return;
    if (!problems->empty()) *problems += "; ";
    *problems += text;
}

// A length field: a value that is not finite gives the default, a negative value its magnitude.
inline float CheckLength(float v, float fallback, const char* name, std::string* problems) {
    if (!std::isfinite(v)) {
        Note(problems, std::string(name) + " is not a finite number; using " + std::to_string(fallback));
        return fallback;
    }
    if (v < 0.0f) {
        Note(problems, std::string(name) + " is negative (" + std::to_string(v) + "); using its magnitude");
        return -v;
    }
    return v;
}

// A collider joining its world when enabled (its body is placed by the next query or step) and
// leaving it, body included, when disabled.
template <class Body, class World, class C>
void JoinWorld(World& w, C* c) {
    w.colliders.Add(c);
    w.dirty = true;
    Body::Of(c);
}
template <class World, class C>
void LeaveWorld(World& w, C* c) {
    w.colliders.Remove(c);
    if (auto* body = c->internal_body()) body->Leave();
}

// One trigger event of a pair, to the handlers of both objects (each gets the other collider).
template <class Handler, class C, void (Handler::*Enter)(C*), void (Handler::*Stay)(C*), void (Handler::*Exit)(C*)>
void DeliverTrigger(TriggerEvent event, C* a, C* b) {
    auto method = event == TriggerEvent::Enter ? Enter : event == TriggerEvent::Stay ? Stay : Exit;
    auto send = [method](C* self, C* other) {
        ForEachHandler<Handler>(self->gameObject(), [&](Handler* h) { (h->*method)(other); });
    };
    send(a, b);
    send(b, a);
}

}  // namespace engine::physics_detail
