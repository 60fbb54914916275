#pragma once
// The one place that lists the engine's own modules (engine/module/module.h), in order:
//   core    the core component types (Component, Behaviour, Transform, RectTransform)
//   net     web requests, polled in the Poll phase
//   assets  bundle and asset loads, polled in the Poll phase after the web requests
//   audio   AudioSource and AudioListener, the mixer in the Audio phase (reset at the run's end)
//   skeleton SkeletonRenderer, SkeletonAnimation and SkeletonGraphic, advanced in the Skeletons phase
//   camera  the Camera component type
//   physics the 3D and 2D collider types; the fixed-step trigger events in the Physics phase
//   tween    TweenAnimation; every tween advanced in the Tweens phase
//   animation Animation, Animator; the AnimationClip asset kind (".anim"); both advanced in the
//            Animation phase
//   effects  LineRenderer, ParticleSystem(Renderer), Grid, Tilemap(Renderer), SkinnedMeshRenderer,
//            Light; RenderSettings and QualitySettings reset at the run's end
// A new engine module (rendering, physics, UI, audio...) adds its Module here. Programs put these
// first in their list (the shell's list is src/app/shell); test harnesses that run frames without a
// runner call RegisterEngineTypes() (every engine module's RegisterTypes; calling it again is harmless),
// or install the whole list on their player. Tools that read or write bundles without a run (the
// packer) call RegisterEngineAssetKinds().
namespace engine {

class ModuleList;

void AddEngineModules(ModuleList& list);
void RegisterEngineTypes();
void RegisterEngineAssetKinds();

}  // namespace engine
