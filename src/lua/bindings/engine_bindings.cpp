#include "lua/bindings/engine_bindings.h"

#include "lua/bindings/binding_list.h"

namespace lua::bindings {

void AddEngineBindings(Lua_Register& bindings) {
    for (auto* bind : {&BindObject, &BindComponent, &BindBehaviour, &BindTransform, &BindRectTransform,
                       &BindGameObject, &BindColor, &BindQuaternion, &BindBounds, &BindResolution, &BindMathf,
                       &BindApplication, &BindInput, &BindPlayerPrefs, &BindScreen, &BindSystemInfo, &BindTime,
                       &BindBinaryReader, &BindBinaryWriter, &BindStopwatch, &BindAudioClip, &BindAudioSource,
                       &BindAudioListener, &BindSkeletonDataAsset, &BindSkeletonRenderer, &BindSkeletonAnimation,
                       &BindSkeletonGraphic})
        bindings.Add(bind());
}

}  // namespace lua::bindings
