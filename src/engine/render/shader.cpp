/*
 * Keeps a name-to-shader table that is filled with the built-in shaders on first access and
 * extended by shaders decoded from assets. Built-ins are assembled from shared GLSL pieces plus a
 * short fragment body each, while asset text goes through Parse, which validates it and splits it
 * into two stages, and then Register. Lookups by name read the same table, and a miss in Find ends
 * at the error shader. Nothing is compiled here: a Shader only carries source text, blend mode,
 * queue and property types, so GLSL mistakes pass through unnoticed.
 */
#include "engine/render/shader.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "engine/log/log.h"

namespace engine {

namespace {

// GLSL ES requires #version to come first in the source, so the raw string opens directly with it.
// The text stops before any main(), which lets another vertex stage add its own outputs and body.
const char* kVertexInputs = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_MVP;
out vec4 v_color;
)";

const char* kVertexMain = R"(out vec2 v_uv;
void main() {
    v_color = a_color;
    v_uv = a_uv;
    gl_Position = u_MVP * vec4(a_position, 1.0);
}
)";

// The precision line is needed because GLSL ES fragment stages have no default precision for
// floats.
const char* kFragmentInputs = R"(#version 300 es
precision mediump float;
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D _MainTex;
)";

// The body is pasted inside main(), so it must be complete statements that assign fragColor.
// _Color and _Grey are declared for each built-in, whether or not its body reads them.
std::string Fragment(const char* body) {
    return std::string(kFragmentInputs) + R"(uniform vec4 _Color;
uniform float _Grey;
out vec4 fragColor;
void main() {
)" + body + "\n}\n";
}

struct Builtin {
    const char* name;
    const char* body;
    BlendMode blend;
    int queue;
};

// In "UI/Default", _Grey blends towards luminance: pure red at _Grey 0.5 has luminance 0.299 and
// comes out near (0.65, 0.15, 0.15). The two text shaders take only the red channel of the
// texture, as coverage multiplied into alpha.
const Builtin kBuiltins[] = {
    {"Unlit/Color", "fragColor = _Color * v_color;", BlendMode::Opaque, 2000},
    {"Unlit/Texture", "fragColor = texture(_MainTex, v_uv) * _Color * v_color;", BlendMode::Opaque, 2000},
    {"Unlit/Transparent", "fragColor = texture(_MainTex, v_uv) * _Color * v_color;", BlendMode::Alpha, 3000},
    {"Sprites/Default", "fragColor = texture(_MainTex, v_uv) * _Color * v_color;", BlendMode::Alpha, 3000},
    {"UI/Default",
     "vec4 c = texture(_MainTex, v_uv) * _Color * v_color;\n"
     "if (c.a < 0.001) discard;  // a mask's stencil follows its graphic's shape\n"
     "float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
     "fragColor = vec4(mix(c.rgb, vec3(l), clamp(_Grey, 0.0, 1.0)), c.a);",
     BlendMode::Alpha, 3000},
    {"UI/Grey",
     "vec4 c = texture(_MainTex, v_uv) * _Color * v_color;\n"
     "if (c.a < 0.001) discard;\n"
     "fragColor = vec4(vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114))), c.a);",
     BlendMode::Alpha, 3000},
    {"UI/Default Font", "fragColor = vec4(v_color.rgb * _Color.rgb, v_color.a * _Color.a * texture(_MainTex, v_uv).r);",
     BlendMode::Alpha, 3000},
    {"GUI/Text Shader", "fragColor = vec4(v_color.rgb * _Color.rgb, v_color.a * _Color.a * texture(_MainTex, v_uv).r);",
     BlendMode::Alpha, 3000},
    {"Particles/Standard Unlit", "fragColor = texture(_MainTex, v_uv) * _Color * v_color;", BlendMode::Alpha, 3000},
    {"Legacy Shaders/Particles/Alpha Blended", "fragColor = texture(_MainTex, v_uv) * _Color * v_color;",
     BlendMode::Alpha, 3000},
    {"Legacy Shaders/Particles/Additive", "fragColor = texture(_MainTex, v_uv) * _Color * v_color;",
     BlendMode::Additive, 3000},
    {"Hidden/InternalErrorShader", "fragColor = vec4(1.0, 0.0, 1.0, 1.0);", BlendMode::Opaque, 2000},
};

// The transparent comparator std::less<> lets a string_view be looked up without building a
// std::string.
struct Registry {
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
    std::set<std::string, std::less<>> reportedMissing;
};

// Built inside a function-local static, so the built-ins exist before the first lookup or
// registration, whichever comes first.
Registry& Shaders() {
    static Registry r = [] {
        Registry reg;
        for (const Builtin& b : kBuiltins) {
            auto s = std::make_shared<Shader>(b.name, Shader::StandardVertex(), Fragment(b.body), b.blend, b.queue);
            s->properties = {{"_MainTex", "texture"}, {"_Color", "color"}};
            if (std::string_view(b.name) == "UI/Default") s->properties["_Grey"] = "float";
            reg.shaders[b.name] = std::move(s);
        }
        return reg;
    }();
    return r;
}

std::optional<BlendMode> ParseBlend(std::string_view s) {
    if (s == "opaque") return BlendMode::Opaque;
    if (s == "alpha") return BlendMode::Alpha;
    if (s == "additive") return BlendMode::Additive;
    if (s == "premultiplied") return BlendMode::Premultiplied;
    return std::nullopt;
}

}  // namespace

// Must stay in namespace engine, outside the unnamed one, to be the struct that Shader names as
// its friend; error_ has no public setter.
struct ShaderBuiltins {
    static void MarkError(Shader& s) { s.error_ = true; }
};

Shader::Shader(std::string name, std::string vertex, std::string fragment, BlendMode blend, int queue)
    : Asset(std::move(name)), vertex_(std::move(vertex)), fragment_(std::move(fragment)), blend_(blend), queue_(queue) {}

std::shared_ptr<Shader> Shader::FindExact(std::string_view name) {
    auto& r = Shaders();
    auto it = r.shaders.find(name);
    return it == r.shaders.end() ? nullptr : it->second;
}

const std::string& Shader::StandardVertex() {
    static const std::string text = std::string(kVertexInputs) + kVertexMain;
    return text;
}

std::string_view Shader::StandardVertexInputs() { return kVertexInputs; }

std::string_view Shader::StandardFragmentInputs() { return kFragmentInputs; }

// The result is cached on the first call, which also sets the error flag. Registering another
// shader under this name later doesn't change what is returned here.
std::shared_ptr<Shader> Shader::Error() {
    static const std::shared_ptr<Shader> error = [] {
        auto s = FindExact("Hidden/InternalErrorShader");
        ShaderBuiltins::MarkError(*s);
        return s;
    }();
    return error;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    if (auto s = FindExact(name)) return s;
    auto& r = Shaders();
    // insert().second is true only when the name was not yet in the set, so a name looked up every
    // frame logs once.
    if (r.reportedMissing.insert(std::string(name)).second)
        Log::Error("Shader.Find: no shader \"" + std::string(name) + "\"; drawing with the error shader");
    return Error();
}

// Replacing an entry affects later lookups only: holders of the earlier pointer, or of the error
// shader from a failed Find, keep it until they look the name up again.
void Shader::Register(std::shared_ptr<Shader> shader) {
    if (!shader) return;
    auto& r = Shaders();
    r.reportedMissing.erase(shader->name());
    r.shaders[shader->name()] = std::move(shader);
}

// The given name is a fallback for a header without one. Failure returns null and writes the
// reason only if error is non-null; nothing is registered here.
std::shared_ptr<Shader> Shader::Parse(std::string name, std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<Shader> {
        if (error) *error = "shader " + name + ": " + why;
        return nullptr;
    };
    // The leading newline makes a marker count only at the start of a line, and means that some
    // header text must precede "@vertex".
    const size_t v = text.find("\n@vertex");
    const size_t f = text.find("\n@fragment");
    if (v == std::string_view::npos || f == std::string_view::npos || f < v)
        return fail("needs a line \"@vertex\" followed later by a line \"@fragment\"");
    // Gives the offset just past the marker's line. The search starts at at + 1 to skip the
    // newline that was matched as part of the marker; without a further newline the result is the
    // end of the text.
    auto after = [&](size_t at) {
        const size_t nl = text.find('\n', at + 1);
        return nl == std::string_view::npos ? text.size() : nl + 1;
    };
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // check turns into an ordinary failure.
    nlohmann::json header = nlohmann::json::parse(text.substr(0, v), nullptr, false);
    if (header.is_discarded() || !header.is_object()) return fail("the header is not a JSON object");
    BlendMode blend = BlendMode::Opaque;
    if (auto it = header.find("blend"); it != header.end()) {
        auto b = it->is_string() ? ParseBlend(it->get<std::string>()) : std::nullopt;
        if (!b) return fail("\"blend\" must be \"opaque\", \"alpha\", \"additive\" or \"premultiplied\"");
        blend = *b;
    }
    // The default depends on the blend parsed above: "alpha" without a queue gives 3000, and an
    // absent blend means opaque and 2000.
    int queue = blend == BlendMode::Opaque ? 2000 : 3000;
    if (auto it = header.find("queue"); it != header.end()) {
        if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 5000)
            return fail("\"queue\" must be an integer 0-5000");
        queue = it->get<int>();
    }
    // An empty or non-string name is ignored rather than rejected. Since fail captures name by
    // reference, errors from here on report the header's name.
    if (auto it = header.find("name"); it != header.end() && it->is_string() && !it->get<std::string>().empty())
        name = it->get<std::string>();
    std::map<std::string, std::string> properties;
    if (auto it = header.find("properties"); it != header.end()) {
        if (!it->is_object()) return fail("\"properties\" must be an object");
        for (auto& [k, t] : it->items()) {
            // A non-string type becomes an empty string, so it is rejected by the same check as an
            // unknown type name.
            const std::string type = t.is_string() ? t.get<std::string>() : std::string();
            if (type != "float" && type != "color" && type != "vector" && type != "texture")
                return fail("property " + k + " must be \"float\", \"color\", \"vector\" or \"texture\"");
            properties[k] = type;
        }
    }
    // The + 1 keeps the newline that ends the last vertex line. For
    // "{}\n@vertex\nA\n@fragment\nB", v is 2 and f is 12, after(v) is 11, so the vertex source is
    // the two characters "A\n" and the fragment source is "B".
    std::string vertex(text.substr(after(v), f + 1 - after(v)));
    std::string fragment(text.substr(after(f)));
    auto s = std::make_shared<Shader>(std::move(name), std::move(vertex), std::move(fragment), blend, queue);
    s->properties = std::move(properties);
    return s;
}

void RegisterShaderAssetKind() {
    AssetKindInfo k;
    k.id = Shader::kKind;
    k.name = "Shader";
    k.extensions = {".shader"};
    // Decoding also registers the shader, under the header's name when it has one rather than the
    // asset's, so Find works as soon as the asset is decoded. On failure the null result is
    // returned with Parse's message in error.
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        auto s = Shader::Parse(ctx.name, ctx.data, &error);
        if (s) Shader::Register(s);
        return s;
    };
    AssetKinds::Register(std::move(k));
}

}  // namespace engine
