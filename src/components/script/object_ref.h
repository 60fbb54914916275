#pragma once
// ObjectRef<T>: a weak reference to an engine object that is cheap to read every frame. get() is
// the object while someone still owns it and it is not destroyed, else null; no reference count
// changes on the way (main thread only, like the scene graph). Scene fields load it like a
// reference ({"$ref": ...}), and Instantiate re-points it like one.
#include <memory>

#include "engine/core/field_codecs.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace components {

template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::shared_ptr<T> p) : weak_(p), raw_(p.get()) {}  // NOLINT: assignable from a shared_ptr
    ObjectRef(T* p) : ObjectRef(engine::Share(p)) {}                // NOLINT

    T* get() const { return !weak_.expired() && engine::IsAlive(raw_) ? raw_ : nullptr; }
    std::shared_ptr<T> shared() const { return get() ? weak_.lock() : nullptr; }
    const std::weak_ptr<T>& weak() const { return weak_; }
    bool empty() const { return get() == nullptr; }

private:
    std::weak_ptr<T> weak_;
    T* raw_ = nullptr;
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
