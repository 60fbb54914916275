#pragma once
// CommonVoicePlay: plays a recorded voice file (a WAV, by default under file://) and tells Lua when
// it has ended: the callback (a Lua registry reference, 0 or less for none) gets the number 0. A
// second PlayVoice stops the voice playing first, so the earlier voice never fires the new
// callback. A file that cannot be loaded as audio plays nothing and calls nothing.
#include <cstdint>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"

class CommonVoicePlay : public engine::Behaviour {
public:
    static inline CommonVoicePlay* m_instance = nullptr;

    engine::AudioSource* m_audioSource = nullptr;
    int32_t playVoiceCallback = 0;
    bool running = false;

    static CommonVoicePlay* Instance();

    void PlayVoice(const std::string& path, int32_t callback);
    void StopVoice();
    // ".wav" appended unless present, "file://" put in front unless present.
    static std::string VoiceUrl(const std::string& filePath);

    std::string_view TypeName() const override { return "CommonVoicePlay"; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Routine LoadAndPlayAudioClip(std::string filePath);
    engine::RoutineHandle loading_;
};
