/*
 * Publishes the effect behaviours twice: to the type registry, under the names and fields that
 * scene data uses, and to Lua, as classes with fields and methods. The two lists are separate, so
 * a new member has to be added to each one that should see it. SeaRenderer, for example, is
 * registered as a type but gets no Lua class here.
 */
#include "components/effects/effects_module.h"

#include <memory>
#include <string>

#include "components/effects/effect_components.h"
#include "components/script/stack_value.h"
#include "engine/assets/asset_ref.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"

namespace components {

// The strings are the lookup names, independent of the C++ identifiers. Renaming a member is
// harmless as long as its string stays; changing a string cuts off the data that uses it.
void RegisterEffectComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<SeaRenderer>("SeaRenderer")
        .Field("seaWidth", &SeaRenderer::seaWidth)
        .Field("seaHeight", &SeaRenderer::seaHeight)
        .Field("seaAttenuation", &SeaRenderer::seaAttenuation)
        .Field("seaWaveAmplitude", &SeaRenderer::seaWaveAmplitude)
        .Field("seaWaveM", &SeaRenderer::seaWaveM)
        .Field("seaColor", &SeaRenderer::seaColor)
        .Field("seaMaterial", &SeaRenderer::seaMaterial);
    TypeRegistry::Register<TextureMask_Oval>("TextureMask_Oval")
        .Field("RadiusX", &TextureMask_Oval::RadiusX)
        .Field("RadiusY", &TextureMask_Oval::RadiusY)
        .Field("Softness", &TextureMask_Oval::Softness)
        .Field("CenterX", &TextureMask_Oval::CenterX)
        .Field("CenterY", &TextureMask_Oval::CenterY)
        .Field("Running", &TextureMask_Oval::Running);
    // Registered without fields, since its packing limits are compile-time constants.
    TypeRegistry::Register<CommonMeshCombine>("CommonMeshCombine");
    TypeRegistry::Register<MaterialRendererColorFollow>("MaterialRendererColorFollow")
        .Field("color", &MaterialRendererColorFollow::color);
    TypeRegistry::Register<SpriteRendererColorFollow>("SpriteRendererColorFollow");
    TypeRegistry::Register<GUIObjectIsVisible>("GUIObjectIsVisible")
        .Field("main", &GUIObjectIsVisible::main)
        .Field("follows", &GUIObjectIsVisible::follows);
    TypeRegistry::Register<UIEffect>("UIEffect")
        .Field("UseBgMask", &UIEffect::UseBgMask)
        .Field("UseBgBlur", &UIEffect::UseBgBlur);
    TypeRegistry::Register<CommonImageAlphaHit>("CommonImageAlphaHit").Field("alpahThreshold", &CommonImageAlphaHit::alpahThreshold);
}

namespace {
// Empty tag that gives the builder a type to hang the static Capture on; no instance is needed.
struct CommonCaptureType {};
}  // namespace

void AddEffectBindings(Lua_Register& b) {
    using M = TextureMask_Oval;
    // Setting a radius, the softness or the centre from Lua only changes the member. The script
    // must then call Apply, or set Running, for the next Update to pass the values to the
    // material.
    b.Add(lua::bind::ClassBuilder<M>("TextureMask_Oval", "Behaviour")
              .Field<&M::RadiusX>("RadiusX")
              .Field<&M::RadiusY>("RadiusY")
              .Field<&M::Softness>("Softness")
              .Field<&M::CenterX>("CenterX")
              .Field<&M::CenterY>("CenterY")
              .Field<&M::Running>("Running")
              .Method<&M::Apply>("Apply")
              .Build());
    // Takes the raw stack value so that ReadObjectList can turn it into a vector of game objects.
    // main is not offered to scripts here.
    b.Add(lua::bind::ClassBuilder<GUIObjectIsVisible>("GUIObjectIsVisible", "Behaviour")
              .Method<[](GUIObjectIsVisible& g, LuaStackValue v) { g.SetFollows(ReadObjectList<engine::GameObject>(v)); }>(
                  "SetFollows")
              .Build());
    b.Add(lua::bind::ClassBuilder<UIEffect>("UIEffect", "Behaviour")
              .Field<&UIEffect::UseBgMask>("UseBgMask")
              .Field<&UIEffect::UseBgBlur>("UseBgBlur")
              .Build());
    // No base class, as this is a plain holder of one function and not a component.
    b.Add(lua::bind::ClassBuilder<CommonCaptureType>("CommonCapture", nullptr)
              .Static<[](engine::Camera* camera, int width, int height, int format, const std::string& fileName) {
                  return CommonCapture::Capture(camera, width, height, format, fileName);
              }>("Capture")
              .Build());
}

}  // namespace components
