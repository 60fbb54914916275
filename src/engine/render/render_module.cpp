/*
 * Connects the renderer to a run: types and asset kinds are registered, DrawFrame is hooked into
 * LateUpdate, and run start may open a headless context. DrawFrame then uses whatever host context
 * is current, and run end clears the active render texture and any screenshot requests left.
 */
#include "engine/render/render_module.h"

#include "engine/app/application.h"
#include "engine/core/time.h"
#include "engine/host/gl_context.h"
#include "engine/host/headless_host.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/render/capture.h"
#include "engine/render/mesh_asset.h"
#include "engine/render/pipeline.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"

namespace engine {

namespace {
bool g_headlessByDefault = false;
}

void RenderModule::SetHeadlessByDefault(bool on) { g_headlessByDefault = on; }

void RenderModule::RegisterTypes() { RegisterRenderComponents(); }

void RenderModule::RegisterAssetKinds() {
    RegisterShaderAssetKind();
    RegisterMeshAssetKind();
}

void RenderModule::InstallSystems(Player& player) { player.AddSystem(FramePhase::LateUpdate, &RenderModule::DrawFrame, "Render"); }

// Returns true even when no context could be opened, so a missing graphics device does not stop
// the run.
bool RenderModule::OnRunStart() {
    if (g_headlessByDefault && !host::CurrentContext()) {
        std::string error;
        if (host::UseHeadlessContext(std::max(1, Screen::width()), std::max(1, Screen::height()), &error))
            Log::Info("renderer: headless OpenGL ES context");
        else
            Log::Warning("renderer: no OpenGL ES device (" + error + "); frames are not drawn");
    }
    return true;
}

void RenderModule::OnRunEnd() {
    RenderTexture::SetActive(nullptr);
    if (Screenshots::pending() > 0) {
        Log::Error("screenshot: the run ended before frame " + std::to_string(Time::frameCount() + 1) +
                   "; " + std::to_string(Screenshots::pending()) + " screenshot(s) not taken");
        Screenshots::Clear();
    }
}

void RenderModule::DrawFrame() {
    host::GlContext* ctx = host::CurrentContext();
    if (!ctx) {
        if (Screenshots::pending() > 0) Screenshots::TakeDue(Time::frameCount());
        return;
    }
    RenderPipeline::RenderFrame();
    // Taken between drawing and Present, because a back buffer's content is not guaranteed once it
    // has been swapped.
    Screenshots::TakeDue(Time::frameCount());
    ctx->Present();
}

}  // namespace engine
