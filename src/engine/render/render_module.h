#pragma once
// The engine module "render": the renderer's component types (Renderer, MeshFilter, MeshRenderer,
// SpriteRenderer), the asset kinds Shader (stored id 30) and Mesh (31), and a frame system at the end of LateUpdate (after OnGUI,
// before routines waiting for the end of the frame) that draws the frame into the current host
// context, presents it and takes the screenshots due.
//
// Without a host context nothing is drawn. SetHeadlessByDefault(true) (ecshell run does it) makes
// OnRunStart open the headless host when no other host set a context; when that fails the run goes
// on undrawn after one logged warning.
#include <string_view>

#include "engine/module/module.h"

namespace engine {

class RenderModule final : public Module {
public:
    std::string_view Name() const override { return "render"; }
    void RegisterTypes() override;
    void RegisterAssetKinds() override;
    void InstallSystems(Player& player) override;
    bool OnRunStart() override;
    void OnRunEnd() override;

    static void SetHeadlessByDefault(bool on);
    // One frame: draw, present, screenshots (the frame system).
    static void DrawFrame();
};

}  // namespace engine
