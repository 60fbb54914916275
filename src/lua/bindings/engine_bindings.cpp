#include "lua/bindings/engine_bindings.h"

#include "lua/bindings/binding_list.h"

namespace lua::bindings {

void AddEngineBindings() {
    for (auto* bind : {&BindObject, &BindComponent, &BindBehaviour, &BindTransform, &BindRectTransform,
                       &BindGameObject, &BindColor, &BindQuaternion, &BindBounds, &BindResolution, &BindMathf,
                       &BindApplication, &BindInput, &BindPlayerPrefs, &BindScreen, &BindSystemInfo, &BindTime,
                       &BindBinaryReader, &BindBinaryWriter, &BindStopwatch, &BindExpandUtils, &BindDataTimeInterface,
                       &BindAudioClip, &BindAudioSource, &BindAudioListener, &BindSkeletonDataAsset,
                       &BindSkeletonRenderer, &BindSkeletonAnimation, &BindSkeletonGraphic})
        Lua_Register::Add(bind());
    Lua_Register::Install();
}

}  // namespace lua::bindings
