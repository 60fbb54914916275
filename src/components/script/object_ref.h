#pragma once
// ObjectRef<T>: a reference to a component that is cheap to read every frame. It keeps the
// component's memory, never its life: get() is the component until it is destroyed, then null (one
// flag read, no reference count touched). Scene fields load it like a reference ({"$ref": ...}),
// and Instantiate re-points it like one. Components only: a game object owns its components, so a
// component holding its own object would never be freed.
#include <memory>
#include <type_traits>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace components {

template <class T>
class ObjectRef {
    static_assert(std::is_base_of_v<engine::Component, T>, "ObjectRef holds components");

public:
    ObjectRef() = default;
    ObjectRef(std::shared_ptr<T> p) : held_(std::move(p)) {}  // NOLINT: assignable from a shared_ptr
    ObjectRef(T* p) : ObjectRef(engine::Share(p)) {}           // NOLINT

    T* get() const { return engine::IsAlive(held_.get()) ? held_.get() : nullptr; }
    std::shared_ptr<T> shared() const { return get() ? held_ : nullptr; }
    std::weak_ptr<T> weak() const { return held_; }
    bool empty() const { return get() == nullptr; }

private:
    std::shared_ptr<T> held_;
};

}  // namespace components

template <class T>
struct engine::FieldCodec<components::ObjectRef<T>> {
    using Weak = FieldCodec<std::weak_ptr<T>>;
    static constexpr bool isReference = true;
    static bool Load(const Json& j, components::ObjectRef<T>& out, LoadContext& ctx) {
        std::weak_ptr<T> w;
        bool ok = Weak::Load(j, w, ctx);
        out = w.lock();
        return ok;
    }
    static void Write(const components::ObjectRef<T>& v, Json& j, WriteContext& ctx) { Weak::Write(v.weak(), j, ctx); }
    static void Remap(components::ObjectRef<T>& v, const CloneMap& map) {
        std::weak_ptr<T> w = v.weak();
        Weak::Remap(w, map);
        v = w.lock();
    }
};
