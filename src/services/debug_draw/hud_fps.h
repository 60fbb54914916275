#pragma once
// HUDFPS: the frame rate on screen, "{0:F2} FPS " in a label near the right edge.
//
// Registered under exactly the type name "HUDFPS" (ExpandUtils::InitFPSStype creates it by that
// name). Its object survives scene changes. The rate is counted on the engine's real time: every
// frame counts one, and once more than updateInterval seconds passed since the last update the rate
// is the frames over the time passed. The label is drawn in the OnGUI phase at labelRect
// (x = screen width - 160, y = screen height / 2, 100 x 30) with a style of font size 30.
//
// Fields, as in scenes and templates (component "HUDFPS"): updateInterval.
#include <string>

#include "engine/app/rect.h"
#include "engine/ui/gui.h"

namespace services {

class HUDFPS : public engine::GUIBehaviour {
public:
    float updateInterval = 0.5f;
    float _lastTime = 0;
    float _nFrames = 0;
    float test_ups = 0;
    engine::GUIStyle _guiStyle;
    engine::Rect labelRect;

    // The one instance (created on a new object "HUDFPS" when none exists).
    static HUDFPS* Instance();
    void Init() {}
    // The text the label shows.
    std::string Text() const;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnGUI() override;
};

}  // namespace services
