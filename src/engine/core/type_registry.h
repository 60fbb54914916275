#pragma once
// Component types by name: factory, clone, field loader (JSON) and field writer.
//
// Register a type once at start-up from your module's registration function (never from a static
// initializer: the linker drops unreferenced objects of static libraries):
//
//   void RegisterMyModuleComponents() {
//       engine::TypeRegistry::Register<Mover>("Mover")          // base: Behaviour or Component
//           .Field("speed", &Mover::speed)
//           .Field("target", &Mover::target);                   // a reference: GameObject/Component
//       engine::TypeRegistry::Register<FastMover, Mover>("FastMover");  // derived: fields of Mover too
//   }
//
// engine::RegisterEngineTypes() (engine/registration/register_all.h) is the one place that calls
// every engine module's function; add yours there. Registering a name again replaces the entry.
//
// Field values in JSON (scenes, templates): bool, numbers, strings; glm vectors as [x, y(, z(, w))];
// quaternions as Euler angles in degrees [x, y, z] (or [x, y, z, w] as a quaternion); std::vector
// of any of these as arrays; references as {"$ref": "Root/Child/Leaf"} (a path of names inside the
// same file, starting at one of its top objects) plus "component": "TypeName" when the field's type
// is not precise enough; null for none. Types of other modules plug in by specialising FieldCodec.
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

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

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
        for (auto& existing : info_->fields) {
            if (existing.name == name) {
                existing = std::move(f);
                return *this;
            }
        }
        info_->fields.push_back(std::move(f));
        return *this;
    }

    const TypeInfo* info() const { return info_; }

private:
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

// ---- codecs of the built-in field types

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_arithmetic_v<M> && !std::is_same_v<M, bool>>> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, M& out, LoadContext& ctx) {
        if (!j.is_number()) {
            ctx.Warn("expected a number");
            return false;
        }
        if constexpr (std::is_integral_v<M>) {
            // Out-of-range values are refused rather than wrapped or truncated.
            bool fits;
            if (j.is_number_unsigned()) fits = j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<M>::max());
            else if (j.is_number_integer())
                fits = j.get<int64_t>() >= static_cast<int64_t>(std::numeric_limits<M>::min()) &&
                       (j.get<int64_t>() < 0 || static_cast<uint64_t>(j.get<int64_t>()) <=
                                                     static_cast<uint64_t>(std::numeric_limits<M>::max()));
            else {
                double d = j.get<double>();
                fits = d >= static_cast<double>(std::numeric_limits<M>::min()) &&
                       d <= static_cast<double>(std::numeric_limits<M>::max());
            }
            if (!fits) {
                ctx.Warn("number out of range");
                return false;
            }
        }
        out = j.get<M>();
        return true;
    }
    static void Write(const M& v, Json& j, WriteContext&) { j = v; }
};

template <>
struct FieldCodec<bool> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, bool& out, LoadContext& ctx) {
        if (!j.is_boolean()) {
            ctx.Warn("expected true or false");
            return false;
        }
        out = j.get<bool>();
        return true;
    }
    static void Write(const bool& v, Json& j, WriteContext&) { j = v; }
};

template <>
struct FieldCodec<std::string> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, std::string& out, LoadContext& ctx) {
        if (!j.is_string()) {
            ctx.Warn("expected a string");
            return false;
        }
        out = j.get<std::string>();
        return true;
    }
    static void Write(const std::string& v, Json& j, WriteContext&) { j = v; }
};

namespace detail {
bool LoadFloats(const Json& j, float* out, int n, LoadContext& ctx);
bool LoadQuat(const Json& j, glm::quat& out, LoadContext& ctx);
Json WriteQuat(const glm::quat& q);
}  // namespace detail

template <glm::length_t N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static constexpr bool isReference = false;
    static bool Load(const Json& j, V& out, LoadContext& ctx) {
        float f[4];
        if (!detail::LoadFloats(j, f, N, ctx)) return false;
        for (int i = 0; i < N; ++i) out[i] = f[i];
        return true;
    }
    static void Write(const V& v, Json& j, WriteContext&) {
        j = Json::array();
        for (int i = 0; i < N; ++i) j.push_back(v[i]);
    }
};

template <>
struct FieldCodec<glm::quat> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, glm::quat& out, LoadContext& ctx) { return detail::LoadQuat(j, out, ctx); }
    static void Write(const glm::quat& v, Json& j, WriteContext&) { j = detail::WriteQuat(v); }
};

namespace detail {
// Reads {"$ref": path, "component": name} into an object of kind X (GameObject or a component).
template <class X>
X* LoadRef(const Json& j, LoadContext& ctx, bool* ok) {
    *ok = true;
    if (j.is_null()) return nullptr;
    if (!j.is_object() || !j.contains("$ref") || !j["$ref"].is_string()) {
        ctx.Warn("expected a reference {\"$ref\": \"path\"} or null");
        *ok = false;
        return nullptr;
    }
    std::string path = j["$ref"].get<std::string>();
    GameObject* go = ctx.ResolveObject(path);
    if (!go) {
        ctx.Warn("no object at \"" + path + "\"");
        *ok = false;
        return nullptr;
    }
    if constexpr (std::is_same_v<X, GameObject>) {
        return go;
    } else {
        if (auto it = j.find("component"); it != j.end() && it->is_string()) {
            const TypeInfo* t = TypeRegistry::Find(it->get<std::string>());
            Component* c = t ? go->GetComponent(t) : nullptr;
            X* x = dynamic_cast<X*>(c);
            if (!x) {
                ctx.Warn("no component " + it->get<std::string>() + " of the right type at \"" + path + "\"");
                *ok = false;
            }
            return x;
        }
        X* x = go->GetComponent<X>();
        if (!x) {
            ctx.Warn("no matching component at \"" + path + "\"");
            *ok = false;
        }
        return x;
    }
}
template <class X>
void WriteRef(const X* x, Json& j, WriteContext& ctx) {
    const GameObject* go = nullptr;
    if constexpr (std::is_same_v<X, GameObject>) go = x;
    else go = x ? x->gameObject() : nullptr;
    std::string path = go && IsAlive(go) ? ctx.PathOf(go) : std::string();
    if (path.empty()) {
        j = nullptr;
        return;
    }
    j = Json{{"$ref", path}};
    if constexpr (!std::is_same_v<X, GameObject>) j["component"] = std::string(x->TypeName());
}
template <class X>
constexpr bool IsRefTarget = std::is_same_v<X, GameObject> || std::is_base_of_v<Component, X>;
}  // namespace detail

template <class X>
struct FieldCodec<X*, std::enable_if_t<detail::IsRefTarget<X>>> {
    static constexpr bool isReference = true;
    static bool Load(const Json& j, X*& out, LoadContext& ctx) {
        bool ok;
        out = detail::LoadRef<X>(j, ctx, &ok);
        return ok;
    }
    static void Write(X* const& v, Json& j, WriteContext& ctx) { detail::WriteRef<X>(v, j, ctx); }
    static void Remap(X*& v, const CloneMap& map) { v = map.Map(v); }
};

template <class X>
struct FieldCodec<std::shared_ptr<X>, std::enable_if_t<detail::IsRefTarget<X>>> {
    static constexpr bool isReference = true;
    static bool Load(const Json& j, std::shared_ptr<X>& out, LoadContext& ctx) {
        bool ok;
        out = Share(detail::LoadRef<X>(j, ctx, &ok));
        return ok;
    }
    static void Write(const std::shared_ptr<X>& v, Json& j, WriteContext& ctx) { detail::WriteRef<X>(v.get(), j, ctx); }
    static void Remap(std::shared_ptr<X>& v, const CloneMap& map) {
        if (v && map.Contains(v.get())) v = Share(map.Map(v.get()));
    }
};

template <class X>
struct FieldCodec<std::weak_ptr<X>, std::enable_if_t<detail::IsRefTarget<X>>> {
    static constexpr bool isReference = true;
    static bool Load(const Json& j, std::weak_ptr<X>& out, LoadContext& ctx) {
        bool ok;
        out = Share(detail::LoadRef<X>(j, ctx, &ok));
        return ok;
    }
    static void Write(const std::weak_ptr<X>& v, Json& j, WriteContext& ctx) { detail::WriteRef<X>(v.lock().get(), j, ctx); }
    static void Remap(std::weak_ptr<X>& v, const CloneMap& map) {
        auto s = v.lock();
        if (s && map.Contains(s.get())) v = Share(map.Map(s.get()));
    }
};

template <class E>
struct FieldCodec<std::vector<E>> {
    using Inner = FieldCodec<E>;
    static constexpr bool isReference = Inner::isReference;
    static bool Load(const Json& j, std::vector<E>& out, LoadContext& ctx) {
        if (!j.is_array()) {
            ctx.Warn("expected an array");
            return false;
        }
        std::vector<E> result;
        result.reserve(j.size());
        bool ok = true;
        for (const auto& e : j) {
            E value{};
            ok = Inner::Load(e, value, ctx) && ok;
            result.push_back(std::move(value));
        }
        out = std::move(result);
        return ok;
    }
    static void Write(const std::vector<E>& v, Json& j, WriteContext& ctx) {
        j = Json::array();
        for (const auto& e : v) {
            Json item;
            Inner::Write(e, item, ctx);
            j.push_back(std::move(item));
        }
    }
    static void Remap(std::vector<E>& v, const CloneMap& map) {
        if constexpr (Inner::isReference)
            for (auto& e : v) Inner::Remap(e, map);
    }
};

}  // namespace engine
