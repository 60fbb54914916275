#pragma once
// Scene-graph and math utilities: ECVimbraHelper (child lookup by name or path, colour and vector
// helpers), ExpandUtils (component lookup by type name with a cache, compact vector texts, the
// frame-rate display) and UITools (a child from a template).
//
// Left out (nothing in the shell uses them): ECVimbraHelper.RegisterLogCallback /
// UnregisterLogCallback / m_logCallBackChain (engine::Log::AddListener does that job),
// StaticBatching, GenAlphaTexFromJPG.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color32&) const = default;
};

class ECVimbraHelper {
public:
    // The engine's child lookup: a direct child's name or a "/"-separated path of names.
    static engine::GameObject* FindChild(engine::GameObject* obj, std::string_view childName);
    // One name at a time; none as soon as a step finds nothing (an empty list gives obj).
    static engine::GameObject* FindChild(engine::GameObject* obj, const std::vector<std::string>& childNames);
    // obj itself when its name matches, else its children in order, depth first.
    static engine::GameObject* FindChildRecursively(engine::GameObject* obj, std::string_view childName);
    // Throw std::runtime_error: "Child with name {0} not found in {1}" / "Child not found in {0}".
    static void RequireChild(engine::GameObject* obj, engine::GameObject*& child, std::string_view childName);
    static void RequireChild(engine::GameObject* obj, engine::GameObject*& child,
                             const std::vector<std::string>& childNames);

    template <class T>
    static T* FindChild(engine::GameObject* obj, std::string_view childName) {
        engine::GameObject* child = FindChild(obj, childName);
        return child ? child->GetComponent<T>() : nullptr;
    }
    template <class T>
    static T* FindChildComponent(engine::GameObject* obj, const std::vector<std::string>& childNames) {
        engine::GameObject* child = FindChild(obj, childNames);
        return child ? child->GetComponent<T>() : nullptr;
    }
    template <class T>
    static T* FindChildComponentRecursively(engine::GameObject* obj, std::string_view childName) {
        engine::GameObject* child = FindChildRecursively(obj, childName);
        return child ? child->GetComponent<T>() : nullptr;
    }
    // "Component with child name {0} and type {1} not found in {2}".
    template <class T>
    static void RequireChild(engine::GameObject* obj, T*& component, std::string_view childName) {
        component = FindChild<T>(obj, childName);
        if (!component)
            throw std::runtime_error("Component with child name " + std::string(childName) + " and type " +
                                     KindName<T>() + " not found in " + Text(obj));
    }
    // "Component with type {0} (last child name: {1}) not found in {2}".
    template <class T>
    static void RequireChild(engine::GameObject* obj, T*& component, const std::vector<std::string>& childNames) {
        component = FindChildComponent<T>(obj, childNames);
        if (!component)
            throw std::runtime_error("Component with type " + KindName<T>() + " (last child name: " +
                                     (childNames.empty() ? std::string() : childNames.back()) + ") not found in " +
                                     Text(obj));
    }

    // Packed colours: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
    static uint8_t GetAlpha(uint32_t c) { return static_cast<uint8_t>(c >> 24); }
    static uint8_t GetRed(uint32_t c) { return static_cast<uint8_t>(c >> 16); }
    static uint8_t GetGreen(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
    static uint8_t GetBlue(uint32_t c) { return static_cast<uint8_t>(c); }
    static Color32 UInt32ToColor32(uint32_t c) { return {GetRed(c), GetGreen(c), GetBlue(c), GetAlpha(c)}; }
    static bool Color32Equal(const Color32& c, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return c == Color32{r, g, b, a};
    }
    static std::string RGBHexString(uint32_t c);  // six lowercase hex digits
    static float GetMagnitudeH(const glm::vec3& v);  // length in the horizontal plane
    // An error starting "Unable to find shaders used for the terrain engine." becomes a warning.
    static void PreprocessLog(std::string& condition, std::string& stackTrace, int& type);

    // "name (TypeName)", or "null".
    static std::string Text(const engine::GameObject* obj);

private:
    template <class T>
    static std::string KindName() {
        const engine::TypeInfo* info = engine::TypeOf<T>();
        return info->registered ? info->name : std::string(typeid(T).name());
    }
};

class ExpandUtils {
public:
    // Name -> the type first found under it. Grows only.
    static std::unordered_map<std::string, const engine::TypeInfo*>& TypeCache();

    static engine::Component* ToGetComponent(engine::GameObject* target, std::string_view componentName);
    static engine::Component* ToGetComponent(engine::Transform* target, std::string_view componentName);
    static engine::Component* ToGetComponent(engine::Component* target, std::string_view componentName);

    // "x|y|z" (more parts are ignored); the zero vector unless the first three parse.
    static glm::vec3 ToVector3(std::string_view strPos);
    // "v;v;..." of such texts; unparsable parts are skipped; none when nothing parsed.
    static std::optional<std::vector<glm::vec3>> ToVector3List(std::string_view strPosArr);
    // "{0:N2}|{1:N2}|{2:N2}" in the device's number format.
    static std::string ToStringN2(const glm::vec3& v);
    static std::string ToStringN2(const glm::vec2& v);

    // Creates the frame-rate display (the registered component type "HUDFPS" on an object of that
    // name) unless one exists. Nothing when the type is not registered.
    static void InitFPSStype();
};

class UITools {
public:
    // An instance of template as a child of parent, at local position zero, no rotation, scale one.
    static std::shared_ptr<engine::GameObject> AddChild(engine::GameObject* parent, const engine::GameObject* templ);
    static void SetActive(engine::GameObject*, bool, bool) {}
};
