/*
 * Builds game object trees from JSON documents and writes trees back to JSON. Input is validated
 * in full before anything is created, so the build code can read keys without checking their kinds
 * again. Building takes two passes: BuildObject creates objects and components and loads plain
 * field values, then ResolveReferences loads the same fields again once every object exists and
 * paths can be looked up. Structural errors stop the load with a message, while smaller ones, such
 * as an unknown component type, become warnings and the rest is kept.
 */
#include "engine/scene/scene_loader.h"

#include <array>

#include "engine/core/layers.h"
#include "engine/core/transform.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "util/file/read_file.h"
#include "util/json/json_depth.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// A component whose fields need the second pass. The fields pointer leads into the source
// document, and the component is owned by its object, so both must stay alive and unchanged until
// ResolveReferences is done.
struct Pending {
    Component* component;
    const Json* fields;
    std::string objectPath;
};

// Carries the file name, the current object path and the list of roots through field loading, both
// for finding referenced objects and for wording warnings.
class FileContext : public LoadContext {
public:
    std::string source;
    std::string objectPath;
    // Must be set before any path is resolved, as ResolveObject uses it without a check; warnings
    // may be null.
    std::vector<std::shared_ptr<GameObject>>* roots = nullptr;
    std::vector<std::string>* warnings = nullptr;

    // Finds an object by a path that starts with a root's name: "/UI/Panel/Button" looks for the
    // root "UI" and then for "Panel/Button" below it. The leading slash is optional, and an empty
    // path gives null.
    GameObject* ResolveObject(std::string_view path) override {
        if (path.empty()) return nullptr;
        if (path.front() == '/') path.remove_prefix(1);
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        for (auto& r : *roots) {
            // The first root with a matching name decides. If the rest of the path is not below
            // it, the result is null even when a later root has the same name.
            if (r->name() != first) continue;
            if (slash == std::string_view::npos) return r.get();
            Transform* t = r->transform()->Find(path.substr(slash + 1));
            return t ? t->gameObject() : nullptr;
        }
        return nullptr;
    }

    // Gives text such as "a.json: UI/Panel (layer): unknown layer 40". The part in parentheses
    // appears only while where is set, which is why the loading code clears it after each value.
    void Warn(std::string_view message) override {
        std::string text = source + ": " + objectPath;
        if (!where.empty()) text += " (" + where + ")";
        text += ": ";
        text += message;
        if (warnings) warnings->push_back(text);
        Log::Warning(text);
    }
};

// Returns false so that a check can report and leave in one statement. The object path is left out
// when empty, as for errors at the top of the document.
bool Fail(std::string* error, const std::string& source, const std::string& path, const std::string& reason) {
    if (error) *error = source + ": " + (path.empty() ? std::string() : path + ": ") + reason;
    return false;
}

// Checks the kinds of one object's keys and then its children, stopping at the first error. Apart
// from a component's "type", keys are optional, so a missing one passes. Component types and field
// contents are not looked at here; BuildObject deals with those.
bool ValidateObject(const Json& o, const std::string& source, const std::string& parentPath, std::string* error,
                    size_t depth = 1) {
    if (!o.is_object()) return Fail(error, source, parentPath, "an object must be a JSON object");
    // Checked on the way down, before the recursion goes deeper, which also bounds the recursion
    // in BuildObject. The top object is level 1.
    if (depth > SceneLoader::kMaxObjectDepth)
        return Fail(error, source, parentPath,
                    "objects nested deeper than " + std::to_string(SceneLoader::kMaxObjectDepth) + " levels");
    // The same default name as in BuildObject, so errors and warnings show the same path.
    std::string name = "GameObject";
    if (auto it = o.find("name"); it != o.end()) {
        if (!it->is_string()) return Fail(error, source, parentPath, "\"name\" must be a string");
        name = it->get<std::string>();
    }
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    // Takes the JSON type test as a member pointer, so one helper covers several keys. An absent
    // key is accepted.
    auto check = [&](const char* key, bool (Json::*is)() const noexcept, const char* what) {
        auto it = o.find(key);
        if (it != o.end() && !((*it).*is)()) return Fail(error, source, path, std::string("\"") + key + "\" must be " + what);
        return true;
    };
    if (!check("active", &Json::is_boolean, "true or false")) return false;
    if (!check("tag", &Json::is_string, "a string")) return false;
    if (!check("transform", &Json::is_object, "an object")) return false;
    if (!check("rectTransform", &Json::is_object, "an object")) return false;
    if (!check("components", &Json::is_array, "an array")) return false;
    if (!check("children", &Json::is_array, "an array")) return false;
    // Only the kind is checked; a name or number that gives no layer from 0 to 31 becomes a
    // warning during the build.
    if (auto it = o.find("layer"); it != o.end() && !it->is_string() && !it->is_number_integer())
        return Fail(error, source, path, "\"layer\" must be a layer name or number");
    if (auto it = o.find("components"); it != o.end()) {
        for (const auto& c : *it) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                return Fail(error, source, path, "each component needs a \"type\" string");
            if (c.contains("enabled") && !c["enabled"].is_boolean())
                return Fail(error, source, path, "\"enabled\" must be true or false");
            if (c.contains("fields") && !c["fields"].is_object())
                return Fail(error, source, path, "\"fields\" must be an object");
        }
    }
    if (auto it = o.find("children"); it != o.end())
        for (const auto& child : *it)
            if (!ValidateObject(child, source, path, error, depth + 1)) return false;
    return true;
}

// Returns the given value when the key is missing or cannot be read. The floats go into a
// temporary first, so a bad array never leaves a half-changed vector.
glm::vec3 LoadVec(const Json& o, const char* key, FileContext& ctx, glm::vec3 value) {
    auto it = o.find(key);
    if (it == o.end()) return value;
    ctx.where = key;
    std::array<float, 3> f{};
    if (detail::LoadFloats(*it, f.data(), 3, ctx)) value = glm::vec3(f[0], f[1], f[2]);
    ctx.where.clear();
    return value;
}

// Calls set only when the key is there and holds two readable numbers, so other properties keep
// the value the new object came with.
template <class Setter>
void LoadVec2(const Json& o, const char* key, FileContext& ctx, Setter set) {
    auto it = o.find(key);
    if (it == o.end()) return;
    ctx.where = key;
    float f[2];
    if (detail::LoadFloats(*it, f, 2, ctx)) set(glm::vec2(f[0], f[1]));
    ctx.where.clear();
}

// Creates one object, then its components, then its children, relying on ValidateObject for the
// kinds of the keys. Each component with fields is added to pending for the second pass. With
// asset true the tree is made of asset objects rather than scene objects.
std::shared_ptr<GameObject> BuildObject(const Json& o, bool asset, Transform* parent, FileContext& ctx,
                                        std::vector<Pending>& pending, const std::string& parentPath,
                                        GameObject* assetRoot = nullptr) {
    std::string name = o.value("name", std::string("GameObject"));
    auto rectIt = o.find("rectTransform");
    bool rect = rectIt != o.end();
    auto go = asset ? GameObject::CreateAsset(name, rect) : GameObject::Create(name, rect);
    // Descendants of a template are handed to its top object, which has no assetRoot itself. The
    // caller can thus keep the whole tree by holding the returned root.
    if (asset && assetRoot) assetRoot->internal_OwnAsset(go);
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    ctx.objectPath = path;
    // False keeps the local values as they are instead of preserving the world position; the file
    // gives local values, which are set below.
    if (parent) go->transform()->SetParent(parent, false);
    if (!o.value("active", true)) go->SetActive(false);
    if (auto it = o.find("layer"); it != o.end()) {
        int layer = it->is_string() ? LayerMask::NameToLayer(it->get<std::string>()) : it->get<int>();
        // Names and numbers share this range check. On failure the object stays on the layer it
        // was created with, and loading goes on.
        if (layer < 0 || layer > 31) {
            ctx.where = "layer";
            ctx.Warn("unknown layer " + it->dump());
            ctx.where.clear();
        } else {
            go->SetLayer(layer);
        }
    }
    if (auto it = o.find("tag"); it != o.end()) go->SetTag(it->get<std::string>());
    if (auto it = o.find("transform"); it != o.end()) {
        Transform* t = go->transform();
        // The current value is passed as the fallback, so a "transform" with only "scale" leaves
        // the position alone.
        t->SetLocalPosition(LoadVec(*it, "position", ctx, t->localPosition()));
        t->SetLocalScale(LoadVec(*it, "scale", ctx, t->localScale()));
        if (auto r = it->find("rotation"); r != it->end()) {
            ctx.where = "rotation";
            glm::quat q;
            // The quaternion has no value until LoadQuat succeeds, so it is used only then.
            if (detail::LoadQuat(*r, q, ctx)) t->SetLocalRotation(q);
            ctx.where.clear();
        }
    }
    if (rect) {
        // The cast holds because the object was created with rect set, which gives it a
        // RectTransform.
        auto* rt = static_cast<RectTransform*>(go->transform());
        const Json& r = *rectIt;
        LoadVec2(r, "anchorMin", ctx, [&](glm::vec2 v) { rt->SetAnchorMin(v); });
        LoadVec2(r, "anchorMax", ctx, [&](glm::vec2 v) { rt->SetAnchorMax(v); });
        LoadVec2(r, "pivot", ctx, [&](glm::vec2 v) { rt->SetPivot(v); });
        LoadVec2(r, "sizeDelta", ctx, [&](glm::vec2 v) { rt->SetSizeDelta(v); });
        LoadVec2(r, "anchoredPosition", ctx, [&](glm::vec2 v) { rt->SetAnchoredPosition(v); });
    }
    if (auto it = o.find("components"); it != o.end()) {
        for (const auto& c : *it) {
            std::string typeName = c["type"].get<std::string>();
            const TypeInfo* type = TypeRegistry::Find(typeName);
            ctx.objectPath = path;
            // A type that is unknown, a transform or abstract is skipped with a warning, so one
            // bad component does not cost the whole object.
            if (!type) {
                ctx.Warn("unknown component type \"" + typeName + "\" (left out)");
                continue;
            }
            if (type->isTransform) {
                ctx.Warn("the transform is given by \"transform\" / \"rectTransform\", not as a component");
                continue;
            }
            if (!type->create) {
                ctx.Warn("the component type \"" + typeName + "\" cannot be created (abstract)");
                continue;
            }
            Component* added = go->internal_AddComponent(type->create(), type);
            if (!added) continue;
            // Done before the fields are loaded. Only Behaviours have an enabled flag; for other
            // components "enabled": false has no effect.
            if (auto e = c.find("enabled"); e != c.end() && !e->get<bool>())
                if (auto* b = dynamic_cast<Behaviour*>(added)) b->SetEnabled(false);
            if (auto f = c.find("fields"); f != c.end()) {
                // First pass, with the last argument false. The root being built joins the roots
                // list only when it is finished, so paths into it could not be found yet.
                TypeRegistry::LoadFields(*added, *f, ctx, false);
                pending.push_back({added, &*f, path});
            }
        }
    }
    if (auto it = o.find("children"); it != o.end())
        for (const auto& child : *it)
            BuildObject(child, asset, go->transform(), ctx, pending, path, assetRoot ? assetRoot : go.get());
    return go;
}

// Second pass over the same JSON, with the last argument true. Run after the last object is built,
// it lets a field point to an object that comes later in the file. The object path is set again
// for each entry so that warnings name the right object.
void ResolveReferences(std::vector<Pending>& pending, FileContext& ctx) {
    for (auto& p : pending) {
        ctx.objectPath = p.objectPath;
        TypeRegistry::LoadFields(*p.component, *p.fields, ctx, true);
    }
}

// Turns object references into paths while a tree is written. Only objects inside the tree under
// root_ have one.
class ObjectWriteContext : public WriteContext {
public:
    explicit ObjectWriteContext(const GameObject* root) : root_(root) {}
    std::string PathOf(const GameObject* obj) override {
        std::vector<const GameObject*> chain;
        // Climbs from the object to root_ and collects the chain in reverse, so the path is put
        // together from its end. For a button under "Panel" under the root "UI" this gives
        // "UI/Panel/Button", the form ResolveObject reads.
        for (const Transform* t = obj->transform(); t; t = t->parent()) {
            chain.push_back(t->gameObject());
            if (t->gameObject() == root_) break;
        }
        // An object outside the written tree gives an empty path, which ResolveObject reads back
        // as null.
        if (chain.empty() || chain.back() != root_) return {};
        std::string path;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!path.empty()) path += "/";
            path += (*it)->name();
        }
        return path;
    }

private:
    const GameObject* root_;
};

// The reverse of BuildObject for one object and its children. Active state, layer 0 and the tag
// "Untagged" are left out because they are the defaults.
Json WriteTree(const GameObject& go, ObjectWriteContext& ctx) {
    Json o = Json::object();
    o["name"] = go.name();
    if (!go.activeSelf()) o["active"] = false;
    if (go.layer() != 0) o["layer"] = go.layer();
    if (go.tag() != "Untagged") o["tag"] = go.tag();
    const Transform* t = go.transform();
    auto vec = [](glm::vec3 v) { return Json::array({v.x, v.y, v.z}); };
    auto vec2 = [](glm::vec2 v) { return Json::array({v.x, v.y}); };
    // Rotation is written as three Euler angles, not as a quaternion.
    o["transform"] = {{"position", vec(t->localPosition())}, {"rotation", vec(t->localEulerAngles())},
                      {"scale", vec(t->localScale())}};
    if (auto* r = dynamic_cast<const RectTransform*>(t)) {
        o["rectTransform"] = {{"anchorMin", vec2(r->anchorMin())}, {"anchorMax", vec2(r->anchorMax())},
                              {"pivot", vec2(r->pivot())},         {"sizeDelta", vec2(r->sizeDelta())},
                              {"anchoredPosition", vec2(r->anchoredPosition())}};
    }
    Json comps = Json::array();
    for (const auto& c : go.components()) {
        // The transform was written above, and BuildObject would refuse it as a component.
        // Components without a registered type are left out, as their name could not be looked up
        // when loading.
        if (c.get() == t || !c->type() || !c->type()->registered) continue;
        Json entry = {{"type", std::string(c->TypeName())}};
        if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && !b->enabled()) entry["enabled"] = false;
        Json fields = Json::object();
        TypeRegistry::WriteFields(*c, fields, ctx);
        if (!fields.empty()) entry["fields"] = std::move(fields);
        comps.push_back(std::move(entry));
    }
    if (!comps.empty()) o["components"] = std::move(comps);
    if (t->childCount() > 0) {
        Json kids = Json::array();
        for (Transform* c : t->children()) kids.push_back(WriteTree(*c->gameObject(), ctx));
        o["children"] = std::move(kids);
    }
    return o;
}

}  // namespace

// Creates nothing, so it can be used to check a document without building it. An empty "objects"
// array is valid.
bool SceneLoader::ValidateScene(const Json& doc, const std::string& sourceName, std::string* error) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        return Fail(error, sourceName, "", "a scene must be an object with an \"objects\" array");
    for (const auto& o : doc["objects"])
        if (!ValidateObject(o, sourceName, "", error)) return false;
    return true;
}

// *out is written only on success, so a document that fails validation leaves it untouched. A null
// out still builds the scene and then drops the result.
bool SceneLoader::BuildScene(const Json& doc, const std::string& sourceName, BuildResult* out, std::string* error) {
    if (!ValidateScene(doc, sourceName, error)) return false;
    BuildResult result;
    {
        // The batch covers both passes and ends with this block, so it is closed before the result
        // is handed over.
        World::Batch batch;
        FileContext ctx;
        ctx.source = sourceName;
        ctx.roots = &result.roots;
        ctx.warnings = &result.warnings;
        std::vector<Pending> pending;
        // Scene objects are created with asset false and no parent. Roots join the list in file
        // order, which decides between roots of the same name when paths are resolved.
        for (const auto& o : doc["objects"]) result.roots.push_back(BuildObject(o, false, nullptr, ctx, pending, ""));
        ResolveReferences(pending, ctx);
    }
    if (out) *out = std::move(result);
    return true;
}

// Accepts either a bare object or a scene-like document whose "objects" array holds exactly one.
// No batch is opened here, since only asset objects are made.
std::shared_ptr<GameObject> SceneLoader::BuildTemplate(const Json& doc, const std::string& sourceName,
                                                       std::string* error, std::vector<std::string>* warnings) {
    const Json* object = &doc;
    if (doc.is_object() && doc.contains("objects")) {
        if (!doc["objects"].is_array() || doc["objects"].size() != 1) {
            Fail(error, sourceName, "", "a template has exactly one top object");
            return nullptr;
        }
        object = &doc["objects"][0];
    }
    if (!ValidateObject(*object, sourceName, "", error)) return nullptr;
    // The list has just one entry, so references in a template can only reach objects of that
    // template.
    std::vector<std::shared_ptr<GameObject>> roots;
    std::vector<std::string> localWarnings;
    FileContext ctx;
    ctx.source = sourceName;
    ctx.roots = &roots;
    ctx.warnings = warnings ? warnings : &localWarnings;
    std::vector<Pending> pending;
    roots.push_back(BuildObject(*object, true, nullptr, ctx, pending, ""));
    ResolveReferences(pending, ctx);
    return roots.front();
}

// Passes the path on as the name, so parse errors start with the file they come from.
bool SceneLoader::ReadJsonFile(const std::string& path, Json* out, std::string* error) {
    std::string text, why;
    if (!util::file::ReadWholeFile(path, text, &why)) {
        if (error) *error = why;
        return false;
    }
    return ParseJson(text, path, out, error);
}

// On failure *out keeps its old value, because the assignment happens only after the parse has
// succeeded.
bool SceneLoader::ParseJson(std::string_view text, const std::string& name, Json* out, std::string* error) {
    // Turns a byte offset into "name:line:column: ", both counted from 1. For the text "a",
    // newline, "bc" and offset 3 it gives 2:2. Columns count bytes, not characters.
    auto position = [&](size_t offset) {
        size_t line = 1, col = 1;
        for (size_t i = 0; i < offset && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        return name + ":" + std::to_string(line) + ":" + std::to_string(col) + ": ";
    };
    // Runs on the raw text before any JSON value is built, so overly deep input is turned down
    // early and with a position.
    if (size_t at = 0; util::json::NestsDeeperThan(text, kMaxJsonDepth, false, &at)) {
        if (error) *error = position(at) + "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    try {
        *out = Json::parse(text);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        // The library's message starts with its own error id and position; cutting it at "syntax
        // error" leaves just the reason after our position.
        if (auto pos = what.find("syntax error"); pos != std::string::npos) what = what.substr(pos);
        // The library counts bytes from 1 and position counts from 0, so byte 5 becomes offset 4.
        // Byte 0 stays 0 instead of wrapping around.
        if (error) *error = position(e.byte > 0 ? e.byte - 1 : 0) + what;
        return false;
    } catch (const Json::exception&) {  // a number out of range
        // No position is given here, because this exception type does not carry a byte offset.
        if (error) *error = name + ": a number is out of range";
        return false;
    }
    return true;
}

// The object itself is the root for reference paths, so they start with its name even when it has
// a parent.
Json SceneLoader::WriteObject(const GameObject& go) {
    ObjectWriteContext ctx(&go);
    return WriteTree(go, ctx);
}

}  // namespace engine
