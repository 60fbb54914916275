/*
 * Simulates particles on the CPU and turns them into camera-facing quads, and holds the JSON
 * codecs and field registration for the effect components. Time enters through Update or Simulate,
 * and Advance cuts it into short steps. Each Step ages and moves the living particles, then emits
 * new ones from the rate and the bursts through Emit and EmitOne. The flags playing_, emitting_
 * and paused_ steer this: a system that has stopped emitting stays in play until its last particle
 * dies. The renderer keeps no particles itself and reads those of the ParticleSystem on its own
 * object whenever it builds bounds or geometry.
 */
#include "engine/effects/particle_system.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>

#include "engine/assets/texture2d.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/effects/line_renderer.h"

namespace engine {

namespace {
constexpr glm::vec3 kGravity{0.0f, -9.81f, 0.0f};
// Guards settings that may come from scene data: a NaN or infinity is replaced by the fallback
// before it can spread through the simulation.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

// A constant takes nothing from Random, so turning a constant into a range shifts all later draws
// of a seeded run.
float MinMaxFloat::Draw() const { return constant() ? min : Random::Range(min, max); }

// False while paused too, and false once emission has ended and no particle is left, even before
// Advance has cleared playing_.
bool ParticleSystem::isPlaying() const { return playing_ && !paused_ && (emitting_ || !particles_.empty()); }

// Without a game object there is no hierarchy to search, so the call falls back to this system
// alone.
template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    if (!withChildren || gameObject() == nullptr) {
        f(*this);
        return;
    }
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) f(*ps);
}

void ParticleSystem::Awake() {
    // Only this system is started; the others follow their own playOnAwake.
    if (playOnAwake) Play(false);
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
        // Resuming must leave the cycle time, delay and burst counts alone, so it returns before
        // the reset below.
        if (ps.paused_) {
            ps.paused_ = false;
            return;
        }
        // Calling Play on a running system changes nothing. One that was stopped but still has
        // living particles passes this test: it starts a new cycle and keeps those particles.
        if (ps.playing_ && ps.emitting_) return;
        ps.playing_ = true;
        ps.emitting_ = true;
        ps.time_ = 0;
        ps.emitCarry_ = 0;
        ps.delayLeft_ = std::max(0.0f, Finite(ps.startDelay, 0));
        ps.burstsDone_.assign(ps.bursts.size(), 0);
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
        if (ps.playing_) ps.paused_ = true;
    });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    ForSelfAndChildren(withChildren, [clear](ParticleSystem& ps) {
        // playing_ stays set without clear, so that Update goes on ageing the remaining particles;
        // Advance resets it when the last one is gone. The pause is lifted for the same reason,
        // since paused particles would never die.
        ps.emitting_ = false;
        ps.paused_ = false;
        if (clear) {
            ps.particles_.clear();
            ps.playing_ = false;
        }
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) { ps.particles_.clear(); });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    ForSelfAndChildren(withChildren, [t, restart](ParticleSystem& ps) {
        // Both flags must be cleared here: with paused_ still set, the Play below would only
        // resume and not rewind the cycle.
        if (restart) {
            ps.particles_.clear();
            ps.playing_ = false;
            ps.paused_ = false;
        }
        if (!ps.playing_) ps.Play(false);
        ps.paused_ = false;
        ps.Advance(t);
        ps.paused_ = true;
    });
}

void ParticleSystem::Emit(int count) {
    // Room is negative when maxParticles was lowered below the living count; the loop then does
    // not run and the surplus particles live out their time. With maxParticles 1000 and 990 alive,
    // Emit(30) adds 10.
    const int room = std::clamp(maxParticles, 0, kParticleLimit) - int(particles_.size());
    count = std::min(count, room);
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::Update() {
    if (playing_ && !paused_) Advance(Time::deltaTime());
}

void ParticleSystem::Advance(float dt) {
    // An infinite dt would keep the loop below from ending, so it is refused along with NaN, zero
    // and negative values.
    if (!std::isfinite(dt) || dt <= 0) return;
    while (dt > 0) {
        // A dt of 0.05 runs as steps of about 0.02, 0.02 and 0.01, which keeps the motion nearly
        // independent of the frame rate.
        const float step = std::min(dt, kMaxStep);
        Step(step);
        dt -= step;
    }
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Step(float dt) {
    // Age and move the living particles first, so that new ones start at their birth place.
    const glm::vec3 gravity = kGravity * Finite(gravityModifier, 0);
    for (Particle& p : particles_) {
        p.remainingLifetime -= dt;
        // Velocity changes before position, so the new speed already counts in this step. From
        // rest with gravityModifier 1 and dt 0.02, the y velocity becomes -0.1962 and y moves by
        // -0.003924.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        const float t = p.startLifetime > 0 ? std::clamp(p.age() / p.startLifetime, 0.0f, 1.0f) : 1.0f;
        p.color = colorOverLifetime.keys.empty() ? p.startColor : p.startColor * colorOverLifetime.Evaluate(t);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0; });

    // Tested only after the ageing above, so a stopped system still lets its particles move and
    // die.
    if (!playing_ || !emitting_) return;
    // The part of the step beyond the delay is used for emission. With a delay of 0.03 and steps
    // of 0.02, the first step leaves 0.01 and the second emits for the remaining 0.01.
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    // The minimum of 0.05 is longer than kMaxStep, so a step starting inside the cycle wraps at
    // most once. EmitBursts computes the same length and must stay in agreement, as it recognises
    // the cycle's end by comparing with it.
    const float length = std::max(Finite(duration, 5), 0.05f);
    float from = time_;
    float left = dt;
    // Splits the step at the cycle's end. With length 5, time_ 4.99 and a step of 0.02, the first
    // pass emits up to 5, the second starts a new cycle and emits up to 0.01, and time_ ends at
    // 0.01.
    while (left > 0) {
        const float room = length - from;
        const bool wraps = left >= room;
        const float span = wraps ? room : left;
        const float to = wraps ? length : from + span;
        // Whole particles are emitted and the fraction is kept for later steps. At 10 a second a
        // step of 0.02 adds 0.2, so about every fifth step emits one. Particles dropped at the
        // limit are not owed again.
        emitCarry_ += std::max(0.0f, Finite(rateOverTime, 0)) * span;
        const int n = int(emitCarry_);
        emitCarry_ -= float(n);
        Emit(n);
        EmitBursts(to);
        if (!wraps) {
            from = to;
            break;
        }
        left -= span;
        // The last cycle ends emission but leaves playing_ set for the living particles.
        if (!loop) {
            emitting_ = false;
            time_ = length;
            return;
        }
        from = 0;
        burstsDone_.assign(bursts.size(), 0);
    }
    time_ = from;
}

void ParticleSystem::EmitBursts(float to) {
    // Keeps the counters in line with the list when bursts are added or removed during play; every
    // burst then counts from zero again.
    if (burstsDone_.size() != bursts.size()) burstsDone_.assign(bursts.size(), 0);
    for (size_t i = 0; i < bursts.size(); ++i) {
        const ParticleBurst& b = bursts[i];
        const float interval = std::max(Finite(b.repeatInterval, 0.01f), 0.0001f);
        // Every repeat due by `to` (a cycle's end includes a burst at exactly that time).
        const float length = std::max(Finite(duration, 5), 0.05f);
        // Negative cycles never fire. With cycles 0 only the time test ends the loop, which relies
        // on the lower bound of interval to move `at` forward.
        while (b.cycles == 0 || burstsDone_[i] < b.cycles) {
            // Computed from the count and not by adding up, so rounding errors do not accumulate.
            // Time 1, interval 0.5 and 3 cycles give 1, 1.5 and 2.
            const float at = std::max(0.0f, Finite(b.time, 0)) + float(burstsDone_[i]) * interval;
            // A burst due exactly at `to` waits for the next step, which avoids firing it twice.
            // At the cycle's end no later step would catch it, so there the limit is inclusive;
            // bursts due after the end never fire.
            if (!(at < to || (to >= length && at <= length))) break;
            Emit(std::max(0, b.count));
            ++burstsDone_[i];
        }
    }
}

// Builds one particle in local space, then moves it to world space if needed. The order of the
// random draws (shape, lifetime, speed, size, rotation) is part of the result for a given seed.
void ParticleSystem::EmitOne() {
    if (int(particles_.size()) >= std::clamp(maxParticles, 0, kParticleLimit)) return;
    Particle p;
    glm::vec3 pos{0.0f}, dir{0.0f, 0.0f, 1.0f};
    switch (ParticleShape(shape)) {
        case ParticleShape::Sphere: {
            // A direction uniform on the sphere, a radius uniform in the volume.
            const float z = Random::Range(-1.0f, 1.0f);
            const float phi = Random::Range(0.0f, glm::two_pi<float>());
            const float r = std::sqrt(std::max(0.0f, 1 - z * z));
            dir = {r * std::cos(phi), r * std::sin(phi), z};
            // The cube root evens out the volume: a draw of 0.125 gives half the radius, and the
            // inner half of a sphere holds an eighth of its volume.
            pos = dir * (shapeRadius * std::cbrt(Random::value()));
            break;
        }
        case ParticleShape::Cone: {
            // The square root spreads points evenly over the disc. The same rho sets the tilt, so
            // the centre shoots straight and the rim leans most: a draw of 0.25 gives rho 0.5, and
            // with shapeAngle 25 a tilt of 12.5 degrees.
            const float rho = std::sqrt(Random::value());
            const float phi = Random::Range(0.0f, glm::two_pi<float>());
            const float tilt = glm::radians(std::clamp(Finite(shapeAngle, 25), 0.0f, 90.0f)) * rho;
            pos = {rho * shapeRadius * std::cos(phi), rho * shapeRadius * std::sin(phi), 0.0f};
            dir = {std::sin(tilt) * std::cos(phi), std::sin(tilt) * std::sin(phi), std::cos(tilt)};
            break;
        }
        case ParticleShape::Box:
            // A braced list is evaluated left to right, so x, y and z take their draws in a fixed
            // order.
            pos = {Random::Range(-0.5f, 0.5f) * shapeBoxSize.x, Random::Range(-0.5f, 0.5f) * shapeBoxSize.y,
                   Random::Range(-0.5f, 0.5f) * shapeBoxSize.z};
            break;
        case ParticleShape::None:
        default: break;
    }
    // Kept above zero, so the age fraction in Step can be divided by it.
    p.startLifetime = p.remainingLifetime = std::max(0.0001f, Finite(startLifetime.Draw(), 5));
    const float speed = Finite(startSpeed.Draw(), 0);
    p.startSize = std::max(0.0f, Finite(startSize.Draw(), 1));
    p.rotation = Finite(startRotation.Draw(), 0);
    p.startColor = p.color = startColor;
    p.position = pos;
    p.velocity = dir * speed;
    // Done once at birth, so later movement of the object leaves world-space particles where they
    // are. Speed is applied after the direction is transformed.
    if (worldSpace() && transform() != nullptr) {
        p.position = transform()->TransformPoint(pos);
        p.velocity = transform()->TransformDirection(dir) * speed;
    }
    if (!colorOverLifetime.keys.empty()) p.color = p.startColor * colorOverLifetime.Evaluate(0);
    particles_.push_back(p);
}

const Material& ParticleSystemRenderer::DefaultMaterial() {
    // Built on the first call and shared by all later ones.
    static const Material m = [] {
        Material d("Default-Particle");
        d.shader = "Particles/Standard Unlit";
        // A dot of 32 pixels whose alpha falls off smoothly to its rim.
        auto dot = std::make_shared<Texture2D>("Default-Particle", 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float r = glm::length(glm::vec2(float(x) + 0.5f - 16, float(y) + 0.5f - 16)) / 16;
                const float a = std::clamp(1 - r, 0.0f, 1.0f);
                // Smoothstep of the distance from the rim: halfway out alpha is 0.5, at a quarter
                // of the radius about 0.84. Corner pixels lie beyond the rim and clamp to 0.
                dot->SetPixel(x, y, Color{1, 1, 1, a * a * (3 - 2 * a)});
            }
        dot->Apply();
        d.SetTexture("_MainTex", dot);
        return d;
    }();
    return m;
}

// Returns false and leaves both outputs untouched when there is nothing to draw.
bool ParticleSystemRenderer::WorldBounds(glm::vec3* center, glm::vec3* extents) const {
    ParticleSystem* ps = gameObject() ? gameObject()->GetComponent<ParticleSystem>() : nullptr;
    if (ps == nullptr || ps->particles().empty()) return false;
    const bool local = !ps->worldSpace() && transform() != nullptr;
    glm::vec3 lo(0.0f), hi(0.0f);
    float size = 0;
    bool first = true;
    for (const Particle& p : ps->particles()) {
        const glm::vec3 at = local ? transform()->TransformPoint(p.position) : p.position;
        lo = first ? at : glm::min(lo, at);
        hi = first ? at : glm::max(hi, at);
        // The largest particle pads the whole box. Two particles of size 1 at x 0 and 4 give
        // centre 2 and extent 2.7072.
        size = std::max(size, p.startSize);
        first = false;
    }
    // A quad turned any way stays inside its half diagonal.
    *center = (lo + hi) * 0.5f;
    *extents = (hi - lo) * 0.5f + glm::vec3(size * 0.7072f);
    return true;
}

void ParticleSystemRenderer::Render(RenderContext& ctx) {
    if (ctx.camera == nullptr || ctx.camera->transform() == nullptr) return;
    const Transform* cam = ctx.camera->transform();
    BuildGeometry(cam->right(), cam->up(), scratch_);
    render::DrawState state = StateFor(sharedMaterial().get(), DefaultMaterial());
    // Overrides the material's state, so particles are drawn without being hidden by depth.
    state.depthTest = false;
    AddWorldGeometry(ctx, *this, scratch_, state);
}

void ParticleSystemRenderer::BuildGeometry(const glm::vec3& cameraRight, const glm::vec3& cameraUp,
                                           DrawGeometry& out) const {
    out.Clear();
    ParticleSystem* ps = gameObject() ? gameObject()->GetComponent<ParticleSystem>() : nullptr;
    if (ps == nullptr) return;
    const bool local = !ps->worldSpace() && transform() != nullptr;
    for (const Particle& p : ps->particles()) {
        // Only the centre goes through the object's transform; the quad's size is startSize in
        // world units.
        const glm::vec3 centre = local ? transform()->TransformPoint(p.position) : p.position;
        const float h = p.startSize * 0.5f;
        // Rotation turns the quad in the camera's plane, clockwise as seen by the camera.
        const float a = glm::radians(p.rotation);
        // At 90 degrees `up` becomes the camera's right and `right` the camera's down, which is
        // the clockwise turn.
        const glm::vec3 right = (cameraRight * std::cos(a) - cameraUp * std::sin(a)) * h;
        const glm::vec3 up = (cameraRight * std::sin(a) + cameraUp * std::cos(a)) * h;
        const uint32_t v0 = out.Add(centre - right - up, p.color, {0, 0});
        const uint32_t v1 = out.Add(centre - right + up, p.color, {0, 1});
        const uint32_t v2 = out.Add(centre + right + up, p.color, {1, 1});
        const uint32_t v3 = out.Add(centre + right - up, p.color, {1, 0});
        // Both triangles share the diagonal v0-v2 and run clockwise as the camera sees them.
        out.Triangle(v0, v1, v2);
        out.Triangle(v0, v2, v3);
    }
}

// On failure `out` keeps its former value. The pair is stored as given, without sorting.
bool FieldCodec<MinMaxFloat>::Load(const Json& j, MinMaxFloat& out, LoadContext& ctx) {
    if (j.is_number()) {
        out = MinMaxFloat(j.get<float>());
        return true;
    }
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        out = MinMaxFloat(j[0].get<float>(), j[1].get<float>());
        return true;
    }
    ctx.Warn("expected a number or [min, max]");
    return false;
}

void FieldCodec<MinMaxFloat>::Write(const MinMaxFloat& v, Json& j, WriteContext&) {
    // An equal pair is written as one number, which loads back to the same value.
    if (v.constant())
        j = v.min;
    else
        j = Json::array({v.min, v.max});
}

bool FieldCodec<ParticleBurst>::Load(const Json& j, ParticleBurst& out, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Warn("expected a burst {\"time\", \"count\", \"cycles\", \"repeatInterval\"}");
        return false;
    }
    // Starts from the defaults, so a missing key gets the default and not the former value of
    // `out`.
    ParticleBurst b;
    bool ok = true;
    auto num = [&](const char* key, auto& field) {
        auto it = j.find(key);
        if (it == j.end()) return;
        // A bad field does not stop the others from being read, but the burst is stored only if
        // all present fields load.
        if (!FieldCodec<std::decay_t<decltype(field)>>::Load(*it, field, ctx)) ok = false;
    };
    num("time", b.time);
    num("count", b.count);
    num("cycles", b.cycles);
    num("repeatInterval", b.repeatInterval);
    if (ok) out = b;
    return ok;
}

void FieldCodec<ParticleBurst>::Write(const ParticleBurst& v, Json& j, WriteContext&) {
    j = Json{{"time", v.time}, {"count", v.count}, {"cycles", v.cycles}, {"repeatInterval", v.repeatInterval}};
}

// One bad key rejects the whole gradient and leaves `out` as it was. An empty array is valid and
// means no colour change.
bool FieldCodec<ColorGradient>::Load(const Json& j, ColorGradient& out, LoadContext& ctx) {
    if (!j.is_array()) {
        ctx.Warn("expected [[t, r, g, b, a], ...]");
        return false;
    }
    ColorGradient g;
    for (const auto& k : j) {
        if (!k.is_array() || k.size() != 5) {
            ctx.Warn("expected a gradient key [t, r, g, b, a]");
            return false;
        }
        for (const auto& x : k)
            if (!x.is_number()) {
                ctx.Warn("expected a gradient key [t, r, g, b, a]");
                return false;
            }
        g.keys.push_back({k[0].get<float>(), {k[1].get<float>(), k[2].get<float>(), k[3].get<float>(), k[4].get<float>()}});
    }
    // Keys may be listed in any order; those with equal times keep their listed order.
    std::stable_sort(g.keys.begin(), g.keys.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    out = std::move(g);
    return true;
}

void FieldCodec<ColorGradient>::Write(const ColorGradient& v, Json& j, WriteContext&) {
    j = Json::array();
    for (const auto& k : v.keys) j.push_back(Json::array({k.time, k.color.r, k.color.g, k.color.b, k.color.a}));
}

// The strings are the keys used in scenes and templates, so renaming one breaks existing data. The
// sorting fields belong to Renderer, and the casts turn their member pointers into pointers of the
// registered class.
void RegisterEffectComponents() {
    TypeRegistry::Register<LineRenderer>("LineRenderer")
        .Field("positions", &LineRenderer::positions)
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field("widthMultiplier", &LineRenderer::widthMultiplier)
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor)
        .Field("loop", &LineRenderer::loop)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("numCornerVertices", &LineRenderer::numCornerVertices)
        .Field("numCapVertices", &LineRenderer::numCapVertices)
        .Field("sortingLayerName", static_cast<std::string LineRenderer::*>(&Renderer::sortingLayerName))
        .Field("sortingOrder", static_cast<int LineRenderer::*>(&Renderer::sortingOrder));
    TypeRegistry::Register<ParticleSystem>("ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("startDelay", &ParticleSystem::startDelay)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startRotation", &ParticleSystem::startRotation)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("simulationSpace", &ParticleSystem::simulationSpace)
        .Field("rateOverTime", &ParticleSystem::rateOverTime)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("shape", &ParticleSystem::shape)
        .Field("shapeRadius", &ParticleSystem::shapeRadius)
        .Field("shapeAngle", &ParticleSystem::shapeAngle)
        .Field("shapeBoxSize", &ParticleSystem::shapeBoxSize)
        .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime);
    TypeRegistry::Register<ParticleSystemRenderer>("ParticleSystemRenderer")
        .Field("sortingLayerName", static_cast<std::string ParticleSystemRenderer::*>(&Renderer::sortingLayerName))
        .Field("sortingOrder", static_cast<int ParticleSystemRenderer::*>(&Renderer::sortingOrder));
}

}  // namespace engine
