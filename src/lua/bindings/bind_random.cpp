// Random: the engine's one seedable generator.
#include "engine/core/random.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"

namespace lua::bindings {
namespace {
// Exposes the engine's shared random generator to Lua as the static class Random, with RandomType
// as an empty tag for the builder. Range is registered for floats and for ints, and each overload
// forwards to the matching engine overload.
struct RandomType {};
}  // namespace

BindingClass BindRandom() {
    using engine::Random;
    return lua::bind::ClassBuilder<RandomType>("Random", nullptr)
        .Static<[](int seed) { Random::InitState(seed); }>("InitState")
        .StaticGet<[] { return Random::value(); }>("value")
        .Static<[](float min, float max) { return Random::Range(min, max); }>("Range")
        .Static<[](int min, int max) { return Random::Range(min, max); }>("Range")
        .Build();
}

}  // namespace lua::bindings
