#pragma once
// Shaders: GLSL ES 3.00 programs with a name, a blend mode, a render queue and named properties.
//
// Shader::Find(name) knows the built-in shaders and those registered from bundles (the asset kind
// "Shader", stored id 30, packed from .shader files as they are). A name nobody knows gives the
// error shader (magenta) and one logged error per name.
//
// Built-in: "Unlit/Color", "Unlit/Texture", "Unlit/Transparent", "Sprites/Default", "UI/Default"
// (with "_Grey" 0..1 for grey-out and "UI/Grey" always grey), "UI/Default Font" and
// "GUI/Text Shader" (alpha from a glyph atlas), "Particles/Standard Unlit",
// "Legacy Shaders/Particles/Alpha Blended", "Legacy Shaders/Particles/Additive",
// "Hidden/InternalErrorShader".
//
// A .shader file: a JSON header, then a line "@vertex" and the vertex source, then a line
// "@fragment" and the fragment source:
//   {"name": "Custom/Sea", "blend": "alpha", "queue": 3000,
//    "properties": {"_SeaColor": "color", "_Softness": "float", "_MaskTex": "texture"}}
//   @vertex
//   ...
// blend: "opaque" (depth written), "alpha", "additive", "premultiplied". Vertex inputs (fixed
// locations): 0 vec3 a_position, 1 vec4 a_color (vertex colours), 2 vec2 a_uv, 3 vec3 a_normal.
// Uniforms set by the renderer: mat4 u_MVP, mat4 u_Model, and every property by its name from the
// material, then the renderer's property block ("_Color" white, textures white when unset; the
// main texture is "_MainTex").
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_kinds.h"

namespace engine {

enum class BlendMode { Opaque = 0, Alpha = 1, Additive = 2, Premultiplied = 3 };

class Shader : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind(30);
    Shader(std::string name, std::string vertex, std::string fragment, BlendMode blend, int queue);
    AssetKind kind() const override { return kKind; }

    const std::string& vertexSource() const { return vertex_; }
    const std::string& fragmentSource() const { return fragment_; }
    BlendMode blend() const { return blend_; }
    int renderQueue() const { return queue_; }
    bool isError() const { return error_; }
    // Declared properties: name -> "float", "color", "vector" or "texture".
    std::map<std::string, std::string> properties;

    // The shader of that name (built-in, then registered), else the error shader (logged once).
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Null instead of the error shader, nothing logged.
    static std::shared_ptr<Shader> FindExact(std::string_view name);
    static std::shared_ptr<Shader> Error();
    // Makes a shader findable by its name (a bundle's shader asset); replaces one of the same name.
    static void Register(std::shared_ptr<Shader> shader);
    // Parses the .shader text; null and *error when it is malformed.
    static std::shared_ptr<Shader> Parse(std::string name, std::string_view text, std::string* error);

    // The stages the built-in shaders share, for shader assets written against them. The vertex
    // stage takes a_position, a_color and a_uv, multiplies by u_MVP and passes v_color and v_uv on;
    // its inputs are the same text up to "out vec4 v_color;" (for a vertex stage of its own). The
    // fragment inputs open a fragment stage up to "uniform sampler2D _MainTex;".
    static const std::string& StandardVertex();
    static std::string_view StandardVertexInputs();
    static std::string_view StandardFragmentInputs();

private:
    std::string vertex_, fragment_;
    BlendMode blend_;
    int queue_;
    bool error_ = false;
    friend struct ShaderBuiltins;
};

void RegisterShaderAssetKind();

}  // namespace engine
