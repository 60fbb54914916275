#pragma once
// ECSoundManager: background music (one track, optional loop, a volume fade, a "finished" callback)
// and sound effects on a pool of sources that grows as needed. Its sources sit on child objects
// ("background", "sound") and play through the engine mixer.
//
// A fade of duration 0 (or less, or not a number) sets the volume at once and calls back; the
// music's "finished" callback comes once, after the clip's length in game time (for a looping clip
// after the first pass), and is dropped by StopBackgroundMusic.
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"

class ECSoundManager : public engine::Behaviour {
public:
    using Callback = std::function<void()>;

    static inline ECSoundManager* m_Instance = nullptr;

    Callback m_luaCallback;
    engine::AudioSource* m_background = nullptr;
    std::vector<engine::AudioSource*> m_sounds;
    bool fading = false;
    float fadeBegin = 0, fadeCurrent = 0, fadeDuration = 0;
    float volumeBegin = 0, volumeTarget = 0;
    Callback fadeCallback;

    static ECSoundManager* GetInstance();

    void PlayBackgroundMusic(std::shared_ptr<engine::AudioClip> clip, bool loop, float volume, Callback callback);
    void StopBackgroundMusic();
    void BackgroundMusicFadeTo(float to, float duration, Callback callback);
    void PlaySound(std::shared_ptr<engine::AudioClip> clip, float volume);

    std::string_view TypeName() const override { return "ECSoundManager"; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::AudioSource* NewSource(const char* objectName);
};

// The sound switch, the preference "SOUND_STATE_KEY": absent or non-zero is on, 0 is off. Scripts
// store it as an integer or (through GameUtil) as text; both are read, and a text that is not a
// number counts as on.
bool IsSoundOn();
