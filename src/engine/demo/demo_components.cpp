/*
 * Logs the lifecycle callbacks of a demo behaviour, so their order can be read from the log. Start
 * also launches a routine that waits, reports the measured time and may end the application. The
 * per-frame callbacks log just their first run, and the quit message reports the update count
 * gathered by then.
 */
#include "engine/demo/demo_components.h"

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/host/gl_context.h"
#include "engine/log/log.h"
#include "util/text/number.h"

namespace engine::demo {

void DemoLifecycle::Note(const std::string& what) const {
    Log::Info("DemoLifecycle " + (gameObject() ? gameObject()->name() : std::string("?")) + ": " + what);
}

void DemoLifecycle::Awake() { Note("Awake"); }
void DemoLifecycle::OnEnable() { Note("OnEnable"); }

void DemoLifecycle::Start() {
    Note("Start (frame " + std::to_string(Time::frameCount()) + "): " + message);
    StartRoutine(Wait());
}

void DemoLifecycle::Update() {
    // Counts every call but logs just the first; OnApplicationQuit reports the running total.
    if (++updates == 1) Note("first Update");
}

void DemoLifecycle::LateUpdate() {
    if (!lateLogged_) Note("first LateUpdate");
    lateLogged_ = true;
}

void DemoLifecycle::OnDisable() { Note("OnDisable"); }
void DemoLifecycle::OnDestroy() { Note("OnDestroy"); }
void DemoLifecycle::OnApplicationQuit() { Note("OnApplicationQuit after " + std::to_string(updates) + " updates"); }

Routine DemoLifecycle::Wait() {
    // Kept in the coroutine across the suspension, so the log shows the time that really passed.
    // The code after the wait still uses this component, which must be alive on resume.
    float start = Time::time();
    co_await WaitForSeconds{waitSeconds};
    Note("waited " + util::text::FormatFixed(Time::time() - start, 3) + " s (frame " + std::to_string(Time::frameCount()) + ")");
    if (!quitWhenDone) co_return;
    // A window is there to be looked at: it stays until the player closes it.
    const host::GlContext* ctx = host::CurrentContext();
    // No current context counts as no window, so such a run quits too.
    if (ctx && ctx->Kind() == "window")
        Note("playing in a window: it runs until the window is closed");
    else
        Application::Quit();
}

void RegisterDemoComponents() {
    TypeRegistry::Register<DemoLifecycle>("DemoLifecycle")
        .Field("message", &DemoLifecycle::message)
        .Field("waitSeconds", &DemoLifecycle::waitSeconds)
        .Field("quitWhenDone", &DemoLifecycle::quitWhenDone);
}

}  // namespace engine::demo
