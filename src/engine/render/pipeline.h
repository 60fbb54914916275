#pragma once
// Drawing a frame.
//
// RenderFrame (the render module runs it after LateUpdate each frame): the screen takes
// Screen::width() x height(); cameras draw in depth order into the screen or their target texture
// (clear flags, viewport rect, culling mask); renderers outside a camera's view are culled; opaque
// items (queue <= 2500) go front to back, transparent ones by sorting layer, sorting order and
// back to front; world-space canvases draw with the cameras, a camera-mode canvas with its camera
// (into its viewport and target, sorted at its plane distance); overlay canvases (and camera-mode
// ones without a live camera) draw over everything in sorting order. Neighbouring items with the same state (shader, material, texture,
// block, stencil, scissor) are one draw call. Visibility events follow the frame.
//
// RenderCamera: Camera.Render(): one camera now, into `target` (or its own target), the previous
// target restored. Without a host context nothing is drawn (and RenderCamera says so).
#include <string>

#include "engine/render/device.h"

namespace engine {

class Camera;
class Canvas;
class RenderTexture;

class RenderPipeline {
public:
    static bool RenderFrame(std::string* error = nullptr);
    static bool RenderCamera(Camera& camera, RenderTexture* target = nullptr, std::string* error = nullptr);
    // Counters of the last RenderFrame (or of RenderCamera calls since).
    static const render::FrameStats& lastFrameStats();
    // Off: every item is its own draw call (benchmarks compare).
    static void SetBatching(bool on);
    static uint64_t frameCount();
};

}  // namespace engine
