#pragma once
// SoundPlayUI: plays `clip` through ECSoundManager.PlaySound when its trigger happens, unless
// `isNeed` is false or the sound switch is off (IsSoundOn). Triggers 2 and 3 are the element
// becoming active and inactive; PointerDown and PointerUp are delivered by the UI event system
// through OnPointerDown / OnPointerUp.
#include <memory>

#include "engine/assets/audio_clip.h"
#include "engine/core/component.h"
#include "engine/events/event_system.h"

class SoundPlayUI : public engine::Behaviour, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
public:
    enum TriggerType : int { PointerDown = 0, PointerUp = 1, Enable = 2, Disable = 3 };

    int triggerType = PointerDown;
    std::shared_ptr<engine::AudioClip> clip;
    bool isNeed = true;
    float volume = 1;

    // The event system calls these when the element is pressed and released.
    void OnPointerDown(engine::PointerEventData&) override { Trigger(PointerDown); }
    void OnPointerUp(engine::PointerEventData&) override { Trigger(PointerUp); }

    std::string_view TypeName() const override { return "SoundPlayUI"; }
    void OnEnable() override { Trigger(Enable); }
    void OnDisable() override { Trigger(Disable); }

private:
    void Trigger(int type);
};
