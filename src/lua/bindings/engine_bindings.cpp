/*
 * Builds the binding classes of the engine and adds them to the register it is given. One loop
 * walks a fixed list of binding functions, calls each and passes the returned class straight to
 * Add, so the order of the list is the order of registration. LuaHostModule calls this before it
 * adds the UI bindings.
 */
#include "lua/bindings/engine_bindings.h"

#include "lua/bindings/binding_list.h"

namespace lua::bindings {

// The register belongs to the caller and is only added to, so calling this twice on one register
// would add each class twice.
void AddEngineBindings(Lua_Register& bindings) {
    // The braced list becomes an initializer_list of function pointers, which compiles only while
    // every entry has the same signature. A binding function that takes an argument, as
    // BindUIEvents does, cannot be put here.
    for (auto* bind : {&BindObject, &BindComponent, &BindBehaviour, &BindTransform, &BindRectTransform,
                       &BindGameObject, &BindColor, &BindQuaternion, &BindBounds, &BindResolution, &BindMathf,
                       &BindApplication, &BindInput, &BindPlayerPrefs, &BindScreen, &BindSystemInfo, &BindTime,
                       &BindBinaryReader, &BindBinaryWriter, &BindStopwatch, &BindTween, &BindShortcutExtensions,
                       &BindTweenAnimation, &BindAnimation, &BindAnimationState, &BindAnimationClip, &BindAnimator,
                       &BindRuntimeAnimatorController, &BindAnimatorStateInfo, &BindAnimatorClipInfo, &BindAudioClip,
                       &BindAudioSource, &BindAudioListener, &BindSkeletonDataAsset, &BindSkeletonRenderer,
                       &BindSkeletonAnimation, &BindSkeletonGraphic, &BindSpineAnimationState, &BindTrackEntry, &BindRandom, &BindRay, &BindCamera, &BindMesh,
                       &BindRaycastHit, &BindPhysics, &BindCollider, &BindBoxCollider, &BindSphereCollider,
                       &BindCapsuleCollider, &BindMeshCollider, &BindRaycastHit2D, &BindPhysics2D, &BindCollider2D,
                       &BindBoxCollider2D, &BindCircleCollider2D, &BindPolygonCollider2D, &BindMatrix4x4, &BindResources, &BindLight,
                       &BindLineRenderer, &BindSkinnedMeshRenderer, &BindParticleSystem, &BindRenderSettings,
                       &BindQualitySettings, &BindStaticBatchingUtility,
                       &BindShader, &BindMaterial, &BindMaterialPropertyBlock, &BindTexture, &BindTexture2D,
                       &BindRenderTexture, &BindSprite, &BindSpriteAtlas, &BindRenderer, &BindMeshRenderer,
                       &BindSpriteRenderer, &BindMeshFilter, &BindScreenCapture, &BindAnimationEvent, &BindTile, &BindGrid,
                       &BindTilemap, &BindTilemapRenderer, &BindTextAsset, &BindParticleSystemRenderer})
        bindings.Add(bind());
}

}  // namespace lua::bindings
