#pragma once
// The codecs of the built-in field types (FieldCodec, engine/core/type_registry.h): numbers, bool,
// std::string, glm vectors and quaternions, references to GameObjects and components (raw, shared
// and weak pointers) and std::vector of any of these. Include it where types register fields
// (TypeRegistry::Register<T>(...).Field(...)); a module's own field types specialise FieldCodec
// next to it.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"

namespace engine {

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
