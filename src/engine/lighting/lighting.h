#pragma once
// Lights and the scene-wide render settings. The built-in shaders are unlit: a light's colour and
// intensity and the ambient light are data the game and its own shaders read; fog settings are
// passed to shaders that use them.
//
// Light fields, as in scenes and templates (component "Light"): type (0 Spot, 1 Directional,
// 2 Point), color [r, g, b, a], intensity, range, spotAngle, cullingMask.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/component.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light : public Behaviour {
public:
    int type = int(LightType::Point);
    glm::vec4 color{1.0f};
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    int cullingMask = -1;
    // The colour times the intensity (alpha kept).
    glm::vec4 finalColor() const { return {color.r * intensity, color.g * intensity, color.b * intensity, color.a}; }
};

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

// Scene-wide values; Reset() restores the defaults (a new run, a test).
class RenderSettings {
public:
    static glm::vec4 ambientLight;  // (0.212, 0.227, 0.259, 1)
    static float ambientIntensity;  // 1
    static bool fog;                // false
    static glm::vec4 fogColor;      // (0.5, 0.5, 0.5, 1)
    static int fogMode;             // FogMode::ExponentialSquared
    static float fogDensity;        // 0.01
    static float fogStartDistance;  // 0
    static float fogEndDistance;    // 300
    static void Reset();
    // The fog factor at a distance from the camera (1: no fog, 0: all fog); 1 when fog is off.
    static float FogFactor(float distance);
};

// Quality levels by name. The level is a value the game reads back (the renderer draws the same at
// every level); vSyncCount and antiAliasing go with the level and may be set on their own.
class QualitySettings {
public:
    static const std::vector<std::string>& names();  // "Very Low", "Low", "Medium", "High", "Very High", "Ultra"
    static int GetQualityLevel();                     // default 3 ("High")
    // Out-of-range levels are clamped.
    static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
    static void IncreaseLevel(bool applyExpensiveChanges = false);
    static void DecreaseLevel(bool applyExpensiveChanges = false);
    static int vSyncCount;        // 1
    // Set by the level (Very Low .. Ultra): antiAliasing 0, 0, 0, 2, 4, 8 samples; pixelLightCount
    // 0, 0, 1, 2, 3, 4; masterTextureLimit 1 (half size) at the two lowest levels, else 0.
    static int antiAliasing;
    static int pixelLightCount;
    static int masterTextureLimit;
    static float lodBias;         // 1
    static int maxQueuedFrames;   // 2
    static void Reset();
};

void RegisterLightingComponents();

}  // namespace engine
