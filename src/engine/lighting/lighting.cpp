/*
 * Holds scene-wide fog and ambient values and the quality settings as plain statics, and registers
 * the fields of the light component. FogFactor turns a distance into a visibility factor from the
 * current fog values. Every level change goes through SetQualityLevel, which rewrites the settings
 * that depend on the level.
 */
#include "engine/lighting/lighting.h"

#include <algorithm>
#include <cmath>

#include "engine/core/field_codecs.h"

namespace engine {

// These initial values are repeated in Reset(), so change both together.
glm::vec4 RenderSettings::ambientLight{0.212f, 0.227f, 0.259f, 1.0f};
float RenderSettings::ambientIntensity = 1;
bool RenderSettings::fog = false;
glm::vec4 RenderSettings::fogColor{0.5f, 0.5f, 0.5f, 1.0f};
int RenderSettings::fogMode = int(FogMode::ExponentialSquared);
float RenderSettings::fogDensity = 0.01f;
float RenderSettings::fogStartDistance = 0;
float RenderSettings::fogEndDistance = 300;

void RenderSettings::Reset() {
    ambientLight = {0.212f, 0.227f, 0.259f, 1.0f};
    ambientIntensity = 1;
    fog = false;
    fogColor = {0.5f, 0.5f, 0.5f, 1.0f};
    fogMode = int(FogMode::ExponentialSquared);
    fogDensity = 0.01f;
    fogStartDistance = 0;
    fogEndDistance = 300;
}

// With the default density 0.01, a distance of 100 gives exp(-1), about 0.37. Linear fog from 0 to
// 300 gives (300 - 75) / 300 = 0.75 at 75.
float RenderSettings::FogFactor(float d) {
    if (!fog || !std::isfinite(d)) return 1.0f;
    d = std::max(0.0f, d);
    float f = 1.0f;
    switch (FogMode(fogMode)) {
        case FogMode::Linear: {
            const float span = fogEndDistance - fogStartDistance;
            // An empty or reversed range would divide by zero or flip the ramp, so it becomes a
            // hard step at the end distance.
            f = span > 0 ? (fogEndDistance - d) / span : (d < fogEndDistance ? 1.0f : 0.0f);
            break;
        }
        case FogMode::Exponential: f = std::exp(-fogDensity * d); break;
        case FogMode::ExponentialSquared:
        default: f = std::exp(-(fogDensity * d) * (fogDensity * d)); break;
    }
    return std::clamp(f, 0.0f, 1.0f);
}

namespace {
// Must agree with the initial values below, which are the entries for level 3.
int g_level = 3;
}

int QualitySettings::vSyncCount = 1;
int QualitySettings::antiAliasing = 2;
int QualitySettings::pixelLightCount = 2;
int QualitySettings::masterTextureLimit = 0;
float QualitySettings::lodBias = 1;
int QualitySettings::maxQueuedFrames = 2;

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return n;
}

int QualitySettings::GetQualityLevel() { return g_level; }

void QualitySettings::SetQualityLevel(int index, bool) {
    // The clamp keeps the table lookups in bounds; both tables need one entry per name.
    g_level = std::clamp(index, 0, int(names().size()) - 1);
    // What each level brings: fewer lights and smaller textures below "Medium".
    static const int lights[] = {0, 0, 1, 2, 3, 4};
    static const int aa[] = {0, 0, 0, 2, 4, 8};
    pixelLightCount = lights[g_level];
    antiAliasing = aa[g_level];
    masterTextureLimit = g_level <= 1 ? 1 : 0;
}

// At the top level the clamp makes this reapply level 5, which also overwrites values set by hand.
void QualitySettings::IncreaseLevel(bool apply) { SetQualityLevel(g_level + 1, apply); }
void QualitySettings::DecreaseLevel(bool apply) { SetQualityLevel(g_level - 1, apply); }

void QualitySettings::Reset() {
    vSyncCount = 1;
    lodBias = 1;
    maxQueuedFrames = 2;
    SetQualityLevel(3);
}

void RegisterLightingComponents() {
    TypeRegistry::Register<Light>("Light")
        .Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("spotAngle", &Light::spotAngle)
        .Field("cullingMask", &Light::cullingMask);
}

}  // namespace engine
