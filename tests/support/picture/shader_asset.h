#pragma once
// Shader asset texts for picture tests, built on the engine's standard stages so a test writes only
// its header line and what its fragment stage adds:
//
//   const std::string kSplit = testing_support::UiShaderAsset(
//       R"({"name": "Test/Split", "blend": "alpha", "properties": {"_Split": "float"}})",
//       "uniform float _Split;\nout vec4 fragColor;\nvoid main() { ... }\n");
#include <string>
#include <string_view>

#include "engine/render/shader.h"

namespace testing_support {

// `header` (the JSON line), then "@vertex" and `vertex`, then "@fragment" and `fragment`.
inline std::string ShaderAsset(std::string_view header, std::string_view vertex, std::string_view fragment) {
    std::string text(header);
    text += "\n@vertex\n";
    text += vertex;
    text += "@fragment\n";
    text += fragment;
    return text;
}

// The standard vertex stage, and a fragment stage of the standard inputs (v_color, v_uv,
// _MainTex) followed by `fragment` (its uniforms, "out vec4 fragColor;" and main).
inline std::string UiShaderAsset(std::string_view header, std::string_view fragment) {
    return ShaderAsset(header, engine::Shader::StandardVertex(),
                       std::string(engine::Shader::StandardFragmentInputs()) + std::string(fragment));
}

}  // namespace testing_support
