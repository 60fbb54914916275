#pragma once
// Lua class names of the engine types and value types bound here. Bindings of other modules that
// return or take these types include this header.
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "lua/bind/names.h"

namespace engine {
class Object;
class GameObject;
class Component;
class Behaviour;
class Transform;
class RectTransform;
class TextAsset;
class AudioClip;
class AudioSource;
class AudioListener;
class SkeletonData;
class SkeletonRenderer;
class SkeletonAnimation;
class SkeletonGraphic;
struct Color;
struct Resolution;
namespace skel {
struct TrackEntry;
}
}  // namespace engine

namespace valuetypes {
struct Bounds;
}

class BinaryReader;
class BinaryWriter;
class Stopwatch;

ECS_LUA_NAME(engine::Object, "Object");
ECS_LUA_NAME(engine::GameObject, "GameObject");
ECS_LUA_NAME(engine::Component, "Component");
ECS_LUA_NAME(engine::Behaviour, "Behaviour");
ECS_LUA_NAME(engine::Transform, "Transform");
ECS_LUA_NAME(engine::RectTransform, "RectTransform");
ECS_LUA_NAME(engine::TextAsset, "TextAsset");
ECS_LUA_NAME(engine::AudioClip, "AudioClip");
ECS_LUA_NAME(engine::AudioSource, "AudioSource");
ECS_LUA_NAME(engine::AudioListener, "AudioListener");
ECS_LUA_NAME(engine::SkeletonData, "SkeletonDataAsset");
ECS_LUA_NAME(engine::SkeletonRenderer, "SkeletonRenderer");
ECS_LUA_NAME(engine::SkeletonAnimation, "SkeletonAnimation");
ECS_LUA_NAME(engine::SkeletonGraphic, "SkeletonGraphic");

namespace lua::bindings {
// Script handles of a skeleton's animation state and of its track entries: they refer to the live
// objects weakly (a handle whose skeleton or entry is gone reads as empty and does nothing).
struct SkeletonStateHandle {
    std::weak_ptr<engine::SkeletonAnimation> owner;
};
struct TrackEntryHandle {
    std::weak_ptr<engine::skel::TrackEntry> entry;
};
}  // namespace lua::bindings
ECS_LUA_NAME(lua::bindings::SkeletonStateHandle, "SpineAnimationState");
ECS_LUA_NAME(lua::bindings::TrackEntryHandle, "TrackEntry");
ECS_LUA_NAME(engine::Color, "Color");
ECS_LUA_NAME(engine::Resolution, "Resolution");
ECS_LUA_NAME(glm::quat, "Quaternion");
ECS_LUA_NAME(valuetypes::Bounds, "Bounds");
ECS_LUA_NAME(BinaryReader, "BinaryReader");
ECS_LUA_NAME(BinaryWriter, "BinaryWriter");
ECS_LUA_NAME(Stopwatch, "Stopwatch");
