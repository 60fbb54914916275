/*
 * Gives the material, texture, sprite and renderer types their Lua names. It includes the full
 * engine headers instead of forward declarations, so a binding file that includes this can also
 * use the types' members.
 */
#pragma once
// Lua class names of the renderer's types. Bindings that return these types include this.
#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/assets/sprite_atlas.h"
#include "engine/assets/texture2d.h"
#include "engine/render/capture.h"
#include "engine/render/property_block.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "lua/bind/names.h"

// The base types Texture and Renderer have names of their own, so a binding can return them
// without knowing the more specific type.
ECS_LUA_NAME(engine::Material, "Material");
ECS_LUA_NAME(engine::MaterialPropertyBlock, "MaterialPropertyBlock");
ECS_LUA_NAME(engine::Shader, "Shader");
ECS_LUA_NAME(engine::Texture, "Texture");
ECS_LUA_NAME(engine::Texture2D, "Texture2D");
ECS_LUA_NAME(engine::RenderTexture, "RenderTexture");
ECS_LUA_NAME(engine::Sprite, "Sprite");
ECS_LUA_NAME(engine::SpriteAtlas, "SpriteAtlas");
ECS_LUA_NAME(engine::Renderer, "Renderer");
ECS_LUA_NAME(engine::MeshRenderer, "MeshRenderer");
ECS_LUA_NAME(engine::SpriteRenderer, "SpriteRenderer");
ECS_LUA_NAME(engine::MeshFilter, "MeshFilter");
ECS_LUA_NAME(engine::ScreenCapture, "ScreenCapture");
