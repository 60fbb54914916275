#pragma once
// Scenes and object templates as JSON.
//
// A scene file (scenes/<Name>.json under a resource root) lists its top objects:
//
//   { "objects": [ <object>, ... ] }
//
// A template file (e.g. Prefabs/Panel.json) is one object, or {"objects": [<one object>]}:
//
//   <object> = {
//     "name": "Panel",                     default "GameObject"
//     "active": true,                      default true
//     "layer": "UI" | 5,                   a layer name or number, default 0 ("Default")
//     "tag": "MainCamera",                 default "Untagged"
//     "transform": {                       local values, all optional
//       "position": [x, y, z], "rotation": [ex, ey, ez] (degrees), "scale": [x, y, z] },
//     "rectTransform": {                   makes it a RectTransform; all optional
//       "anchorMin": [x, y], "anchorMax": [x, y], "pivot": [x, y], "sizeDelta": [w, h],
//       "anchoredPosition": [x, y] },
//     "components": [
//       { "type": "Mover", "enabled": true, "fields": { "speed": 2.5,
//                                                        "target": {"$ref": "Panel/Child"} } } ],
//     "children": [ <object>, ... ]
//   }
//
// References ({"$ref": "A/B/C"}) are paths of names inside the same file: the first name is one of
// the file's top objects, the rest go down the children. For a component reference add
// "component": "TypeName" when the field's type is not precise enough. Field formats are those of
// engine/core/type_registry.h.
//
// Errors: a malformed document (not JSON, wrong member types, no objects) is an error and creates
// nothing. A component of an unknown type, a bad field value or a reference that does not resolve is
// a warning in the log (with file and object path); the rest of the file loads.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"

namespace engine {

struct BuildResult {
    std::vector<std::shared_ptr<GameObject>> roots;
    std::vector<std::string> warnings;  // also logged
};

class SceneLoader {
public:
    // Limits that keep the recursive parts (the JSON parser, validation, building) off the end of the
    // stack: a deeper document is an error.
    static constexpr size_t kMaxJsonDepth = 512;    // nested arrays and objects in the text
    static constexpr size_t kMaxObjectDepth = 128;  // objects inside "children"

    // Builds the objects of a scene document as live scene objects of the active scene. Their Awake
    // and OnEnable run once everything exists. False with *error on a malformed document.
    static bool BuildScene(const nlohmann::json& doc, const std::string& sourceName, BuildResult* out,
                           std::string* error);
    // Checks a scene document as BuildScene does, creating nothing. False with *error when malformed.
    static bool ValidateScene(const nlohmann::json& doc, const std::string& sourceName, std::string* error);
    // Builds a template (an asset object, see GameObject::CreateAsset). Null with *error on failure.
    static std::shared_ptr<GameObject> BuildTemplate(const nlohmann::json& doc, const std::string& sourceName,
                                                     std::string* error, std::vector<std::string>* warnings = nullptr);

    // Parses a file; false with *error = "<file>: <reason>" (with line and column for bad JSON).
    static bool ReadJsonFile(const std::string& path, nlohmann::json* out, std::string* error);
    // Parses a text with the same checks; errors are "<name>:<line>:<column>: <reason>".
    static bool ParseJson(std::string_view text, const std::string& name, nlohmann::json* out, std::string* error);

    // Writes an object (and its children) in the template format; references into the object's own
    // hierarchy are written as paths, others as null.
    static nlohmann::json WriteObject(const GameObject& go);
};

}  // namespace engine
