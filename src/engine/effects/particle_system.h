#pragma once
// ParticleSystem: particles simulated on the CPU on the engine clock (Time::deltaTime, so the time
// scale and a manual clock apply), every random draw from the engine's Random: after
// Random::InitState(seed) the same frames give the same particles.
//
// One cycle lasts `duration` seconds and repeats while `loop`. Emission: rateOverTime particles a
// second, plus each burst's count when the cycle passes its time (repeated `cycles` times,
// `repeatInterval` apart). A new particle takes a lifetime, speed, size and rotation (degrees)
// between each value's min and max (both the same: a constant), startColor, and a position and
// direction from the shape: Sphere (from the volume of a sphere of `shapeRadius`, outwards), Cone
// (from a disc of `shapeRadius` in the local x-y plane, along +z spreading to `shapeAngle` degrees at
// the rim), Box (from a box of `shapeBoxSize`, along +z) or None (the origin, along +z). Gravity
// (0, -9.81, 0) times gravityModifier accelerates every particle. The colour over lifetime (a
// gradient, ignored when it has no keys) multiplies startColor by the particle's age fraction.
// At most maxParticles live at once (and never more than kParticleLimit); emission beyond that is
// dropped.
// simulationSpace World (1) emits into world space, Local (0, the default) keeps particles in the
// object's space (they follow it).
//
// Play() starts (or resumes) the system, Stop() stops emitting and lets the living particles die
// (Stop(true, true) also clears them), Clear() removes the particles, Simulate(t) advances t seconds
// at once in steps of at most 1/50 s and leaves the system paused (restart: from the beginning).
// isPlaying is true from Play until the system has stopped emitting and its last particle died;
// "withChildren" variants act on the ParticleSystems of the descendants too.
//
// Fields, as in scenes and templates (component "ParticleSystem"): duration, loop, startDelay,
// startLifetime, startSpeed, startSize, startRotation (each a number or [min, max]), startColor,
// gravityModifier, maxParticles, playOnAwake, simulationSpace, rateOverTime,
// bursts ([{"time":0,"count":30,"cycles":1,"repeatInterval":0.01}]), shape (0 None, 1 Sphere,
// 2 Cone, 3 Box), shapeRadius, shapeAngle, shapeBoxSize, colorOverLifetime ([[t, r, g, b, a], ...]).
#include <memory>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/effects/geometry.h"
#include "engine/render/renderer.h"

namespace engine {

// A value drawn between min and max at each use.
struct MinMaxFloat {
    float min = 0, max = 0;
    MinMaxFloat() = default;
    MinMaxFloat(float v) : min(v), max(v) {}  // NOLINT: a constant reads as the value itself
    MinMaxFloat(float lo, float hi) : min(lo), max(hi) {}
    float Draw() const;
    bool constant() const { return min == max; }
};

struct ParticleBurst {
    float time = 0;
    int count = 30;
    int cycles = 1;  // 0: every repeatInterval for ever
    float repeatInterval = 0.01f;
};

struct Particle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float startLifetime = 1;
    float remainingLifetime = 1;
    float startSize = 1;
    float rotation = 0;  // degrees
    glm::vec4 startColor{1.0f};
    glm::vec4 color{1.0f};
    float age() const { return startLifetime - remainingLifetime; }
};

enum class ParticleShape { None = 0, Sphere = 1, Cone = 2, Box = 3 };
enum class ParticleSpace { Local = 0, World = 1 };

class ParticleSystem : public Behaviour {
public:
    static constexpr float kMaxStep = 1.0f / 50.0f;
    static constexpr int kParticleLimit = 1 << 20;

    float duration = 5;
    bool loop = true;
    float startDelay = 0;
    MinMaxFloat startLifetime{5};
    MinMaxFloat startSpeed{5};
    MinMaxFloat startSize{1};
    MinMaxFloat startRotation{0};
    glm::vec4 startColor{1.0f};
    float gravityModifier = 0;
    int maxParticles = 1000;
    bool playOnAwake = true;
    int simulationSpace = int(ParticleSpace::Local);
    float rateOverTime = 10;
    std::vector<ParticleBurst> bursts;
    int shape = int(ParticleShape::Cone);
    float shapeRadius = 1;
    float shapeAngle = 25;
    glm::vec3 shapeBoxSize{1.0f};
    ColorGradient colorOverLifetime;

    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true, bool clear = false);
    void Clear(bool withChildren = true);
    void Simulate(float t, bool withChildren = true, bool restart = true);
    // Emits n particles now (whether playing or not).
    void Emit(int count);

    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && particles_.empty(); }
    bool isEmitting() const { return playing_ && emitting_; }
    int particleCount() const { return int(particles_.size()); }
    // Seconds into the current cycle.
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }
    // Positions are in world space when simulationSpace is World, else in the object's space.
    bool worldSpace() const { return simulationSpace == int(ParticleSpace::World); }

    // Advances the simulation by dt seconds (emission, ages, motion), in steps of at most kMaxStep.
    void Advance(float dt);

    void Awake() override;
    void Update() override;

private:
    template <class F>
    void ForSelfAndChildren(bool withChildren, F&& f);
    void Step(float dt);
    void EmitOne();
    void EmitBursts(float to);

    std::vector<Particle> particles_;
    std::vector<int> burstsDone_;
    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
    float time_ = 0;       // in the cycle
    float delayLeft_ = 0;
    float emitCarry_ = 0;  // fractional particles owed by rateOverTime
};

// Draws the particles of the ParticleSystem on the same object as camera-facing quads, with its own
// material: the shared material when set, else the built-in particle material
// ("Particles/Standard Unlit" with a soft round dot as "_MainTex"; vertex colours tint it).
class ParticleSystemRenderer : public Renderer {
public:
    // The quads in world space for a camera whose right and up axes are given.
    void BuildGeometry(const glm::vec3& cameraRight, const glm::vec3& cameraUp, DrawGeometry& out) const;

    bool WorldBounds(glm::vec3* center, glm::vec3* extents) const override;
    void Render(RenderContext& ctx) override;
    static const Material& DefaultMaterial();

private:
    DrawGeometry scratch_;
};

template <>
struct FieldCodec<MinMaxFloat> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, MinMaxFloat& out, LoadContext& ctx);
    static void Write(const MinMaxFloat& v, Json& j, WriteContext&);
};
template <>
struct FieldCodec<ParticleBurst> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, ParticleBurst& out, LoadContext& ctx);
    static void Write(const ParticleBurst& v, Json& j, WriteContext&);
};
template <>
struct FieldCodec<ColorGradient> {
    static constexpr bool isReference = false;
    static bool Load(const Json& j, ColorGradient& out, LoadContext& ctx);
    static void Write(const ColorGradient& v, Json& j, WriteContext&);
};

void RegisterEffectComponents();

}  // namespace engine
