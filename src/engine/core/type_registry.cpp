/*
 * Keeps one process-wide map from names to type descriptors, and walks those descriptors to load,
 * write, copy and re-point the registered fields of a component. The map only points at the
 * descriptors, which TypeOf creates and keeps for the life of the process. Field walks use the
 * base chain from the most basic type down to the component's own, so base fields are handled
 * first. The detail helpers parse and write the JSON forms of floats and rotations.
 */
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"

#include <cstdlib>
#include <cxxabi.h>
#include <map>

#include "engine/core/transform.h"

namespace engine {

namespace {
// Built on first use, so it does not depend on static initialization order. std::less<> lets Find
// search with a string_view without building a string.
std::map<std::string, TypeInfo*, std::less<>>& Types() {
    static std::map<std::string, TypeInfo*, std::less<>> types;
    return types;
}

// Inserting at the front reverses the walk from derived to base: for RectTransform the result is
// Component, Transform, RectTransform. A null type gives an empty chain.
std::vector<const TypeInfo*> Chain(const TypeInfo* t) {
    std::vector<const TypeInfo*> chain;
    for (; t; t = t->base) chain.insert(chain.begin(), t);
    return chain;
}
}  // namespace

namespace detail {

void RegisterInfo(TypeInfo* info) {
    auto& types = Types();
    // A type registered under a new name loses its old one.
    for (auto it = types.begin(); it != types.end();) {
        if (it->second == info && it->first != info->name) it = types.erase(it);
        else ++it;
    }
    // Another type already held under this name is displaced from the map, but its descriptor
    // stays alive.
    types[info->name] = info;
}

std::string ShortTypeName(const char* mangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The buffer comes from malloc, so it needs free; on failure it is null, which free accepts.
    std::free(demangled);
    // Template names stay whole: cutting "Box<game::Mover>" at its last "::" would leave "Mover>".
    if (name.find('<') == std::string::npos) {
        size_t colon = name.rfind("::");
        if (colon != std::string::npos) name = name.substr(colon + 2);
    }
    return name;
}

// The copy starts from the default factory, so only registered fields and the enabled flag are
// carried over. Null when the type cannot be created.
std::shared_ptr<Component> CloneByFields(const Component& src) {
    const TypeInfo* t = src.type();
    if (!t || !t->create) return nullptr;
    auto c = t->create();
    TypeRegistry::CopyFields(*c, src);
    // Not attached yet, so this only sets the flag.
    if (auto* from = dynamic_cast<const Behaviour*>(&src)) static_cast<Behaviour&>(*c).SetEnabled(from->enabled());
    return c;
}

bool LoadFloats(const Json& j, float* out, int n, LoadContext& ctx) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) {
        ctx.Warn("expected an array of " + std::to_string(n) + " numbers");
        return false;
    }
    // Every element is checked before the first is stored, so out is untouched on failure.
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) {
            ctx.Warn("expected an array of " + std::to_string(n) + " numbers");
            return false;
        }
    }
    for (int i = 0; i < n; ++i) out[i] = j[i].get<float>();
    return true;
}

bool LoadQuat(const Json& j, glm::quat& out, LoadContext& ctx) {
    if (j.is_array() && j.size() == 4) {
        float f[4];
        if (!LoadFloats(j, f, 4, ctx)) return false;
        // The file order is x, y, z, w, while this glm constructor takes w first. Normalizing lets
        // rounded values in a file still give a unit rotation.
        out = glm::normalize(glm::quat(f[3], f[0], f[1], f[2]));
        return true;
    }
    float e[3];
    if (!LoadFloats(j, e, 3, ctx)) return false;
    out = EulerToQuat({e[0], e[1], e[2]});
    return true;
}

Json WriteQuat(const glm::quat& q) {
    glm::vec3 e = QuatToEuler(q);
    return Json::array({e.x, e.y, e.z});
}

}  // namespace detail

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    auto& types = Types();
    auto it = types.find(name);
    return it == types.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& [name, info] : Types()) out.push_back(info);
    return out;
}

bool TypeRegistry::LoadFields(Component& c, const Json& fields, LoadContext& ctx, bool references) {
    if (!fields.is_object()) return true;
    bool ok = true;
    auto chain = Chain(c.type());
    for (const TypeInfo* t : chain) {
        for (const FieldInfo& f : t->fields) {
            if (f.isReference != references) continue;
            auto it = fields.find(f.name);
            if (it == fields.end()) continue;
            // Set before the load, so that a warning from the codec names this field.
            ctx.where = f.name;
            // A bad value makes the result false but does not stop the remaining fields.
            if (!f.load(c, *it, ctx)) ok = false;
        }
    }
    // Names are compared with both kinds of field, so a reference is not reported as unknown here,
    // and the second pass does not repeat the warnings.
    if (!references) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            bool known = false;
            for (const TypeInfo* t : chain)
                for (const FieldInfo& f : t->fields)
                    if (f.name == it.key()) known = true;
            if (!known) {
                ctx.where = it.key();
                ctx.Warn("unknown field of " + std::string(c.TypeName()));
            }
        }
    }
    ctx.where.clear();
    return ok;
}

void TypeRegistry::WriteFields(const Component& c, Json& out, WriteContext& ctx) {
    if (!out.is_object()) out = Json::object();
    for (const TypeInfo* t : Chain(c.type())) {
        for (const FieldInfo& f : t->fields) {
            Json v;
            f.write(c, v, ctx);
            // With base types first, a derived field of the same name overwrites the base's value.
            out[f.name] = std::move(v);
        }
    }
}

void TypeRegistry::RemapFields(Component& c, const CloneMap& map) {
    for (const TypeInfo* t : Chain(c.type()))
        for (const FieldInfo& f : t->fields)
            if (f.remap) f.remap(c, map);
}

// dst must be of src's type or derived from it, because the copy functions cast without checking.
// Fields whose type is not copy assignable have no copy function and are skipped.
void TypeRegistry::CopyFields(Component& dst, const Component& src) {
    for (const TypeInfo* t : Chain(src.type()))
        for (const FieldInfo& f : t->fields)
            if (f.copy) f.copy(dst, src);
}

void RegisterCoreComponents() {
    // The two bases are abstract for AddComponent.
    TypeRegistry::Register<Component>("Component");
    TypeOf<Component>()->create = nullptr;
    TypeOf<Component>()->clone = nullptr;
    TypeRegistry::Register<Behaviour, Component>("Behaviour");
    TypeOf<Behaviour>()->create = nullptr;
    TypeOf<Behaviour>()->clone = nullptr;
    TypeRegistry::Register<Transform, Component>("Transform");
    TypeRegistry::Register<RectTransform, Transform>("RectTransform");
}

}  // namespace engine
