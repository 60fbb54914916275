#pragma once
// Component types by name: factory, clone, field loader (JSON) and field writer.
//
// Register a type once at start-up from your module's RegisterTypes() (engine/module/module.h; never
// from a static initializer: the linker drops unreferenced objects of static libraries):
//
//   void MyModule::RegisterTypes() {                            // with engine/core/field_codecs.h
//       engine::TypeRegistry::Register<Mover>("Mover")          // base: Behaviour or Component
//           .Field("speed", &Mover::speed)
//           .Field("target", &Mover::target);                   // a reference: GameObject/Component
//       engine::TypeRegistry::Register<FastMover, Mover>("FastMover");  // derived: fields of Mover too
//   }
//
// The engine's modules are listed in engine/registration/register_all.h, the shell's in
// src/app/shell. Registering a name again replaces the entry.
//
// Field values in JSON (scenes, templates): bool, numbers, strings; glm vectors as [x, y(, z(, w))];
// quaternions as Euler angles in degrees [x, y, z] (or [x, y, z, w] as a quaternion); std::vector
// of any of these as arrays; references as {"$ref": "Root/Child/Leaf"} (a path of names inside the
// same file, starting at one of its top objects) plus "component": "TypeName" when the field's type
// is not precise enough; null for none. The codecs of these are in engine/core/field_codecs.h
// (include it where fields are registered); types of other modules plug in by specialising FieldCodec.
//
// Cloning uses the copy constructor when the type has one (so unregistered fields are copied too),
// otherwise the factory plus the registered fields. Registered reference fields that point into the
// cloned hierarchy are re-pointed to the clone; for others override Component::RemapReferences.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"

namespace engine {

using Json = nlohmann::json;

// Old object -> new object, filled by Instantiate.
class CloneMap {
public:
    void Add(const Object* from, Object* to) { map_[from] = to; }
    // The clone of p when p was cloned, else p itself (references out of the hierarchy stay).
    template <class T>
    T* Map(T* p) const {
        if (!p) return nullptr;
        auto it = map_.find(static_cast<const Object*>(p));
        return it == map_.end() ? p : static_cast<T*>(it->second);
    }
    template <class T>
    bool Contains(const T* p) const { return map_.count(static_cast<const Object*>(p)) != 0; }

private:
    std::unordered_map<const Object*, Object*> map_;
};

// Resolves references while loading a file. `where` names the field being loaded, for messages.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // The object at a path of names inside the file being loaded; null when there is none.
    virtual GameObject* ResolveObject(std::string_view path) = 0;
    // Logs a problem with the current field (the loader adds the file and object).
    virtual void Warn(std::string_view message) = 0;
    std::string where;
};

// Turns objects into paths of the file being written.
class WriteContext {
public:
    virtual ~WriteContext() = default;
    // Path of names of obj inside the file; empty when obj is outside it (written as null).
    virtual std::string PathOf(const GameObject* obj) = 0;
};

// FieldCodec<M>: how a field of type M is read, written and re-pointed. Specialise for new types:
//   static constexpr bool isReference;  (references are loaded after every object of the file exists)
//   static bool Load(const Json&, M&, LoadContext&);   false (and ctx.Warn) on a bad value
//   static void Write(const M&, Json&, WriteContext&);
//   static void Remap(M&, const CloneMap&);             references only
template <class M, class Enable = void>
struct FieldCodec;

enum TypeCallbacks : uint8_t { kHasUpdate = 1, kHasLateUpdate = 2 };

struct FieldInfo {
    std::string name;
    bool isReference = false;
    std::function<bool(Component&, const Json&, LoadContext&)> load;
    std::function<void(const Component&, Json&, WriteContext&)> write;
    std::function<void(Component&, const CloneMap&)> remap;
    std::function<void(Component&, const Component&)> copy;
};

struct TypeInfo {
    std::string name;
    const TypeInfo* base = nullptr;
    bool registered = false;
    bool isBehaviour = false;
    bool isTransform = false;
    uint8_t callbacks = 0;
    std::shared_ptr<Component> (*create)() = nullptr;  // null for abstract types
    std::shared_ptr<Component> (*clone)(const Component&) = nullptr;
    bool (*isInstance)(const Component*) = nullptr;
    std::vector<FieldInfo> fields;  // this type's own; base fields are on the base

    bool IsA(const TypeInfo* other) const {
        for (const TypeInfo* t = this; t; t = t->base)
            if (t == other) return true;
        return false;
    }
};

namespace detail {
template <class T>
constexpr uint8_t CallbackBits() {
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        uint8_t bits = 0;
        if constexpr (!std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>) bits |= kHasUpdate;
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>) bits |= kHasLateUpdate;
        return bits;
    } else {
        return 0;
    }
}
template <class T>
std::shared_ptr<Component> CreateAs() {
    return std::make_shared<T>();
}
template <class T>
std::shared_ptr<Component> CloneAs(const Component& src) {
    return std::make_shared<T>(static_cast<const T&>(src));
}
template <class T>
bool InstanceOf(const Component* c) {
    return dynamic_cast<const T*>(c) != nullptr;
}
std::shared_ptr<Component> CloneByFields(const Component& src);
void RegisterInfo(TypeInfo* info);
// The unqualified C++ name of a type ("Mover" for game::Mover), for types nobody registered.
std::string ShortTypeName(const char* mangled);
}  // namespace detail

// The descriptor of T (registered or not: an unregistered type has an empty name and no fields).
template <class T>
TypeInfo* TypeOf() {
    static TypeInfo* info = [] {
        auto* i = new TypeInfo();  // lives for the process
        i->name = detail::ShortTypeName(typeid(T).name());
        i->isBehaviour = std::is_base_of_v<Behaviour, T>;
        i->isTransform = std::is_base_of_v<Transform, T>;
        i->callbacks = detail::CallbackBits<T>();
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) i->create = &detail::CreateAs<T>;
        if constexpr (!std::is_abstract_v<T> && std::is_copy_constructible_v<T>) i->clone = &detail::CloneAs<T>;
        else if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) i->clone = &detail::CloneByFields;
        i->isInstance = &detail::InstanceOf<T>;
        return i;
    }();
    return info;
}

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo* info) : info_(info) {}

    template <class M>
    TypeBuilder& Field(std::string name, M T::*member) {
        using Codec = FieldCodec<M>;
        FieldInfo f;
        f.name = name;
        f.isReference = Codec::isReference;
        f.load = [member](Component& c, const Json& j, LoadContext& ctx) {
            return Codec::Load(j, static_cast<T&>(c).*member, ctx);
        };
        f.write = [member](const Component& c, Json& j, WriteContext& ctx) {
            Codec::Write(static_cast<const T&>(c).*member, j, ctx);
        };
        if constexpr (Codec::isReference) {
            f.remap = [member](Component& c, const CloneMap& map) { Codec::Remap(static_cast<T&>(c).*member, map); };
        }
        if constexpr (std::is_copy_assignable_v<M>) {
            f.copy = [member](Component& dst, const Component& src) {
                static_cast<T&>(dst).*member = static_cast<const T&>(src).*member;
            };
        }
        return Add(std::move(f));
    }

    // A field read and written through the type's getter and setter (a value the setter checks).
    template <class G, class V>
    TypeBuilder& Property(std::string name, G (T::*getter)() const, void (T::*setter)(V)) {
        using M = std::decay_t<G>;
        using Codec = FieldCodec<M>;
        static_assert(!Codec::isReference, "object references are fields");
        FieldInfo f;
        f.name = name;
        f.load = [getter, setter](Component& c, const Json& j, LoadContext& ctx) {
            M value = (static_cast<const T&>(c).*getter)();
            if (!Codec::Load(j, value, ctx)) return false;
            (static_cast<T&>(c).*setter)(std::move(value));
            return true;
        };
        f.write = [getter](const Component& c, Json& j, WriteContext& ctx) {
            Codec::Write((static_cast<const T&>(c).*getter)(), j, ctx);
        };
        f.copy = [getter, setter](Component& dst, const Component& src) {
            (static_cast<T&>(dst).*setter)((static_cast<const T&>(src).*getter)());
        };
        return Add(std::move(f));
    }

    const TypeInfo* info() const { return info_; }

private:
    TypeBuilder& Add(FieldInfo f) {
        for (auto& existing : info_->fields) {
            if (existing.name == f.name) {
                existing = std::move(f);
                return *this;
            }
        }
        info_->fields.push_back(std::move(f));
        return *this;
    }
    TypeInfo* info_;
};

class TypeRegistry {
public:
    // Base defaults to Behaviour for behaviours and Component otherwise.
    template <class T, class Base = void>
    static TypeBuilder<T> Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "components only");
        TypeInfo* info = TypeOf<T>();
        info->name = std::move(name);
        if constexpr (std::is_void_v<Base>) {
            if constexpr (std::is_same_v<T, Component>) info->base = nullptr;
            else if constexpr (std::is_base_of_v<Behaviour, T> && !std::is_same_v<T, Behaviour>) info->base = TypeOf<Behaviour>();
            else info->base = TypeOf<Component>();
        } else {
            static_assert(std::is_base_of_v<Base, T>, "Base must be a base of T");
            info->base = TypeOf<Base>();
        }
        info->registered = true;
        detail::RegisterInfo(info);
        return TypeBuilder<T>(info);
    }

    // Null for an unknown name.
    static const TypeInfo* Find(std::string_view name);
    static std::vector<const TypeInfo*> All();

    // Loads the fields present in `fields` (an object) into c, from the most basic type to c's own.
    // Only reference fields when `references`, only the others otherwise. Unknown names are warned
    // about (in the first pass) and skipped. False when any value was bad.
    static bool LoadFields(Component& c, const Json& fields, LoadContext& ctx, bool references);
    // Writes every registered field of c into out (an object).
    static void WriteFields(const Component& c, Json& out, WriteContext& ctx);
    static void RemapFields(Component& c, const CloneMap& map);
    static void CopyFields(Component& dst, const Component& src);
};

// Registers Component, Behaviour, Transform and RectTransform.
void RegisterCoreComponents();

}  // namespace engine
