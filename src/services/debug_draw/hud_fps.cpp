/*
 * Counts frames against real time and shows the average rate as a label. Start sets the first time
 * mark, Update counts each frame and refreshes test_ups when an interval is over, and OnGUI draws
 * the latest value through Text, which gives 0.00 until the first interval has passed.
 */
#include "services/debug_draw/hud_fps.h"

#include "engine/app/application.h"
#include "engine/core/object.h"
#include "engine/core/singleton.h"
#include "engine/core/time.h"
#include "util/text/format.h"

namespace services {

HUDFPS* HUDFPS::Instance() { return engine::FindOrCreateSingleton<HUDFPS>("HUDFPS"); }

void HUDFPS::Awake() {
    engine::SetSingletonInstance(this);
    engine::Object::DontDestroyOnLoad(this);
    // Computed once, so a later change of screen size does not move the label.
    labelRect = engine::Rect{float(engine::Screen::width() - 160), float(engine::Screen::height() / 2), 100, 30};
}

void HUDFPS::Start() {
    _lastTime = engine::Time::realtimeSinceStartup();
    _nFrames = 0;
    _guiStyle = engine::GUIStyle{};
    _guiStyle.fontSize = 30;
}

void HUDFPS::Update() {
    _nFrames += 1;
    const float now = engine::Time::realtimeSinceStartup();
    const float elapsed = now - _lastTime;
    // The second test prevents a division by zero when updateInterval is negative. With 30 frames
    // in 0.6 seconds the rate is 50.
    if (elapsed > updateInterval && elapsed > 0) {
        test_ups = _nFrames / elapsed;
        _lastTime = now;
        _nFrames = 0;
    }
}

std::string HUDFPS::Text() const { return util::text::FormatText("{0:F2} FPS ", test_ups); }

void HUDFPS::OnGUI() { engine::GUI::Label(labelRect, Text(), _guiStyle); }

}  // namespace services
