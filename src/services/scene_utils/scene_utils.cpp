/*
 * Finds objects and components in the scene graph, converts vectors to and from compact text, and
 * sets up objects from types or templates. Lookups return null when something is missing, and the
 * RequireChild forms turn that null into an exception. Component lookups by name share one
 * process-wide cache of types, while the other helpers keep no state of their own. The vector
 * reader and writers both use the device's number format, so texts depend on that setting.
 */
#include "services/scene_utils/scene_utils.h"

#include <cmath>

#include "engine/core/scene_query.h"
#include "engine/core/transform.h"
#include "util/text/hex.h"
#include "util/text/number.h"
#include "util/text/strings.h"

using engine::GameObject;

engine::GameObject* ECVimbraHelper::FindChild(GameObject* obj, std::string_view childName) {
    if (obj == nullptr) return nullptr;
    engine::Transform* t = obj->transform()->Find(childName);
    return t ? t->gameObject() : nullptr;
}

engine::GameObject* ECVimbraHelper::FindChild(GameObject* obj, const std::vector<std::string>& childNames) {
    // The walk starts at obj, so a null obj with names fails at the first step, in the single-name
    // overload.
    GameObject* current = obj;
    for (const std::string& name : childNames) {
        current = FindChild(current, name);
        if (current == nullptr) return nullptr;
    }
    return current;
}

// The test on obj comes before its children, so an outer match wins over a deeper one, and an
// earlier child's whole subtree is searched before the next child.
engine::GameObject* ECVimbraHelper::FindChildRecursively(GameObject* obj, std::string_view childName) {
    if (obj == nullptr) return nullptr;
    if (obj->name() == childName) return obj;
    for (engine::Transform* child : obj->transform()->children()) {
        if (GameObject* found = FindChildRecursively(child->gameObject(), childName)) return found;
    }
    return nullptr;
}

void ECVimbraHelper::RequireChild(GameObject* obj, GameObject*& child, std::string_view childName) {
    // The output is assigned before the test, so after a throw the caller's pointer is null rather
    // than its old value.
    child = FindChild(obj, childName);
    if (!child) throw std::runtime_error("Child with name " + std::string(childName) + " not found in " + Text(obj));
}

void ECVimbraHelper::RequireChild(GameObject* obj, GameObject*& child, const std::vector<std::string>& childNames) {
    child = FindChild(obj, childNames);
    if (!child) throw std::runtime_error("Child not found in " + Text(obj));
}

std::string ECVimbraHelper::RGBHexString(uint32_t c) {
    // Alpha is left out and red comes first: 0xFF1A2B3C gives "1a2b3c".
    const unsigned char rgb[] = {GetRed(c), GetGreen(c), GetBlue(c)};
    std::string out;
    util::text::AppendHexLower(out, rgb, sizeof rgb);
    return out;
}

// Height (y) is ignored: (3, 10, 4) gives 5.
float ECVimbraHelper::GetMagnitudeH(const glm::vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

void ECVimbraHelper::PreprocessLog(std::string& condition, std::string&, int& type) {
    // Only type changes, from 0 to 2; the message and stack trace stay as they came.
    if (type == 0 && condition.starts_with("Unable to find shaders used for the terrain engine.")) type = 2;
}

std::string ECVimbraHelper::Text(const GameObject* obj) { return obj ? obj->ToString() : std::string("null"); }

std::unordered_map<std::string, const engine::TypeInfo*>& ExpandUtils::TypeCache() {
    static std::unordered_map<std::string, const engine::TypeInfo*> cache;
    return cache;
}

engine::Component* ExpandUtils::ToGetComponent(GameObject* target, std::string_view componentName) {
    if (target == nullptr || componentName.empty()) return nullptr;
    auto& cache = TypeCache();
    std::string key(componentName);
    // The cache holds types, not components, so one entry serves every object. A hit is final:
    // when this target has no such component, the result is null without a second lookup by name.
    if (auto it = cache.find(key); it != cache.end()) return target->GetComponent(it->second);
    engine::Component* found = target->GetComponent(componentName);
    // The cache keeps the type the name stands for, so a base type's name keeps finding every
    // component derived from it.
    if (found != nullptr) {
        // Only a successful lookup of a registered name is stored. A miss leaves no entry, so the
        // name is looked up afresh next time and can succeed once a component has been added.
        if (const engine::TypeInfo* type = engine::TypeRegistry::Find(componentName)) cache.emplace(key, type);
    }
    return found;
}

engine::Component* ExpandUtils::ToGetComponent(engine::Transform* target, std::string_view componentName) {
    return target ? ToGetComponent(target->gameObject(), componentName) : nullptr;
}

engine::Component* ExpandUtils::ToGetComponent(engine::Component* target, std::string_view componentName) {
    return target ? ToGetComponent(target->gameObject(), componentName) : nullptr;
}

namespace {
std::optional<glm::vec3> ParseVector3(std::string_view text) {
    auto parts = util::text::Split(text, '|');
    // "1|2" is rejected, while "1|2|3|4" gives (1, 2, 3).
    if (parts.size() < 3) return std::nullopt;
    glm::vec3 v;
    for (int i = 0; i < 3; ++i) {
        // In the device's number format, the one ToStringN2 writes.
        auto f = util::text::ParseFloat(parts[static_cast<size_t>(i)], util::text::NumberFormat::Device());
        if (!f) return std::nullopt;
        v[i] = *f;
    }
    return v;
}
}  // namespace

// Malformed text and a real "0|0|0" give the same result, so a caller cannot tell them apart here.
glm::vec3 ExpandUtils::ToVector3(std::string_view strPos) { return ParseVector3(strPos).value_or(glm::vec3(0.0f)); }

// Skipped parts leave no gap: "1|2|3;bad;4|5|6" gives two vectors, so positions in the result need
// not match positions in the text.
std::optional<std::vector<glm::vec3>> ExpandUtils::ToVector3List(std::string_view strPosArr) {
    std::vector<glm::vec3> out;
    for (std::string_view part : util::text::Split(strPosArr, ';'))
        if (auto v = ParseVector3(part)) out.push_back(*v);
    if (out.empty()) return std::nullopt;
    return out;
}

std::string ExpandUtils::ToStringN2(const glm::vec3& v) {
    const auto& fmt = util::text::NumberFormat::Device();
    return util::text::FormatGrouped(v.x, 2, fmt) + "|" + util::text::FormatGrouped(v.y, 2, fmt) + "|" +
           util::text::FormatGrouped(v.z, 2, fmt);
}

std::string ExpandUtils::ToStringN2(const glm::vec2& v) {
    const auto& fmt = util::text::NumberFormat::Device();
    return util::text::FormatGrouped(v.x, 2, fmt) + "|" + util::text::FormatGrouped(v.y, 2, fmt);
}

void ExpandUtils::InitFPSStype() {
    // The type is found by its registered name, so this code needs no header for the display.
    const engine::TypeInfo* type = engine::TypeRegistry::Find("HUDFPS");
    if (type == nullptr) return;
    if (!engine::FindObjectsOfType(type, true).empty()) return;
    auto go = GameObject::Create("HUDFPS");
    go->AddComponent(type);
}

std::shared_ptr<GameObject> UITools::AddChild(GameObject* parent, const GameObject* templ) {
    if (templ == nullptr) return nullptr;
    auto instance = engine::Object::Instantiate(templ, parent ? parent->transform() : nullptr, false);
    if (!instance) return nullptr;
    engine::Transform* t = instance->transform();
    // The new instance would otherwise keep the template's own placement. The quaternion takes w
    // first, so (1, 0, 0, 0) is the identity.
    t->SetLocalPosition(glm::vec3(0.0f));
    t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t->SetLocalScale(glm::vec3(1.0f));
    return instance;
}
