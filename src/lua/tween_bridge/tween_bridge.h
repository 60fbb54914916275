#pragma once
// TweenBridge: six tween shortcuts for the scripts, registered as the Lua table `TweenBridge`.
//
//   TransformDoMove(transform, pos, duration, ease)    world position, no snapping; nothing
//   StringDoText(text, endText, duration, ease)        types the text out (rich-text tags whole); the tween
//   CameraOrthographicTo(camera, size, duration, ease) the orthographic size; nothing
//   TweenKill(tween)                                   stops it where it is (no completion); nothing
//   RectDoAnchorPos(rect, x, y, duration)              anchored position, default ease; nothing
//   FillAmountDoTo(image, end, duration)               stops every tween of the image's transform, then
//                                                      tweens the fill amount with the transform as target
//                                                      (so a second call stops the first); the tween
//
// A nil ease is 0, the default curve; unknown codes also give the default curve (with a warning). An
// argument 1 of another kind is no target: nothing happens (StringDoText returns nil), except for
// FillAmountDoTo, which raises "FillAmountDoTo: argument 1 is not an Image".
#include "lua/module/shell_module.h"

namespace tween_bridge {

// Registers the table (LuaL_SetFuncs).
void Register(lua_State* L);

// The bridge as a shell module ("tween-bridge"): registers TweenBridge when Lua starts. Listed right
// after the Lua host module, so it comes after GameUtil and before the binding classes.
class TweenBridgeModule final : public ShellModule {
public:
    std::string_view Name() const override { return "tween-bridge"; }
    void OnLuaStart(lua_State* L) override { Register(L); }
};

}  // namespace tween_bridge
