#pragma once
// AudioSource and AudioListener: sources play clips into the AudioMixer (engine/audio/audio_mixer.h),
// which mixes them in step with the engine clock in the frame's Audio phase.
//
// Timing: a source started (Play, PlayOneShot) during a frame begins at the output sample of that
// frame's time (round(realtimeSinceStartup * 44100) from the mixer's start); PlayDelayed(d) d seconds
// later. isPlaying is true from the call on (also during a delay, and while one-shots sound) and turns
// false in the Audio phase of the frame whose time reaches the clip's end; it is false while paused.
// time is the position in the main clip, in seconds. Pitch scales the playback rate (clamped to
// -3..3; 0 and negatives hold the position). Volume is clamped to 0..1; mute keeps time running
// silently. Disabling the source or deactivating its object stops it.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/assets/audio_clip.h"
#include "engine/core/component.h"

namespace engine {

class AudioMixer;

class AudioSource : public Behaviour {
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other);  // a copy keeps the settings, not the playback

    std::shared_ptr<AudioClip> clip() const { return clip_; }
    void SetClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    void SetVolume(float v);
    float pitch() const { return pitch_; }
    void SetPitch(float p);
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;

    void Play();
    void PlayDelayed(float delaySeconds);
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
    void Pause();
    void UnPause();
    void Stop();
    bool isPlaying() const;
    float time() const;
    void SetTime(float seconds);
    int timeSamples() const;

    std::string_view TypeName() const override { return "AudioSource"; }
    void OnEnable() override;
    void OnDisable() override;

    // The mixer's side: adds this source's voices into `out` (interleaved stereo, `frames` frames
    // starting at output sample `first`), drops finished voices. Returns whether any voice is left.
    bool MixInto(float* out, int frames, long long first, float gain);

private:
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double position = 0;     // in clip frames
        long long startAt = 0;   // output sample where it begins
        float gain = 1;          // one-shot volume scale
        bool main = false;       // the Play voice (loops with `loop`)
    };
    void Start(Voice v);
    bool MixVoice(Voice& v, float* out, int frames, long long first, float gain);

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    float pitch_ = 1;
    std::vector<Voice> voices_;
    bool paused_ = false;
};

// Global listener settings (static, as scripts use them): volume 0..1 scales the whole mix, pause
// silences it and holds every source's position.
class AudioListener : public Behaviour {
public:
    static float volume() { return volume_; }
    static void SetVolume(float v);
    static bool pause() { return pause_; }
    static void SetPause(bool p) { pause_ = p; }
    std::string_view TypeName() const override { return "AudioListener"; }

private:
    static inline float volume_ = 1;
    static inline bool pause_ = false;
};

}  // namespace engine
