/*
 * Turns play calls into voices and resamples those voices into the mixer's stereo buffer. Play and
 * PlayDelayed replace the single main voice, while PlayOneShot adds voices beside it; all go
 * through Start, which stamps the voice with an output sample and hands the source to the
 * AudioMixer. MixInto then advances the voices block by block, and a voice leaves the list once
 * MixVoice returns false. The paused flag belongs to the source, so it holds main and one-shot
 * voices alike.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_mixer.h"
#include "engine/log/log.h"

namespace engine {

namespace {
// NaN is tested first because std::clamp would pass it through unchanged.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

AudioSource::AudioSource(const AudioSource& other)
    : Behaviour(other),
      loop(other.loop),
      mute(other.mute),
      playOnAwake(other.playOnAwake),
      clip_(other.clip_),
      volume_(other.volume_),
      pitch_(other.pitch_) {}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    // A new clip stops the one playing (one-shots go on).
    std::erase_if(voices_, [](const Voice& v) { return v.main; });
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float v) { volume_ = Clamp01(v); }

void AudioSource::SetPitch(float p) { pitch_ = std::isnan(p) ? 1.0f : std::clamp(p, -3.0f, 3.0f); }

void AudioSource::Start(Voice v) {
    if (!isActiveAndEnabled()) {
        Log::Warning("Can not play a disabled audio source");
        return;
    }
    auto& mixer = AudioMixer::Instance();
    // startAt comes in as a delay in samples and becomes an absolute output position: a 0.5 s
    // delay is 22050 added to the current sample.
    v.startAt += mixer.SampleNow();
    voices_.push_back(std::move(v));
    mixer.Add(Share(this));
}

void AudioSource::Play() {
    std::erase_if(voices_, [](const Voice& v) { return v.main; });
    paused_ = false;
    // The old main voice is already gone here, so playing without a clip still ends it.
    if (!clip_ || clip_->samples() <= 0) return;
    Start(Voice{clip_, 0, 0, 1, true});
}

void AudioSource::PlayDelayed(float delaySeconds) {
    std::erase_if(voices_, [](const Voice& v) { return v.main; });
    paused_ = false;
    if (!clip_ || clip_->samples() <= 0) return;
    const double d = std::isfinite(delaySeconds) ? std::max(0.0f, delaySeconds) : 0.0;
    Start(Voice{clip_, 0, std::llround(d * AudioMixer::kRate), 1, true});
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip) {
        Log::Warning("PlayOneShot was called with a null AudioClip.");
        return;
    }
    if (clip->samples() <= 0) return;
    Start(Voice{std::move(clip), 0, 0, std::isnan(volumeScale) ? 0.0f : std::max(0.0f, volumeScale), false});
}

// With no voices the flag stays clear; otherwise a later PlayOneShot, which does not reset it,
// would be held.
void AudioSource::Pause() { paused_ = !voices_.empty(); }
void AudioSource::UnPause() { paused_ = false; }

void AudioSource::Stop() {
    voices_.clear();
    paused_ = false;
}

bool AudioSource::isPlaying() const { return !voices_.empty() && !paused_; }

float AudioSource::time() const {
    for (const Voice& v : voices_)
        if (v.main) return float(v.position / std::max(1, v.clip->frequency()));
    return 0;
}

int AudioSource::timeSamples() const {
    for (const Voice& v : voices_)
        if (v.main) return int(v.position);
    return 0;
}

void AudioSource::SetTime(float seconds) {
    for (Voice& v : voices_) {
        if (!v.main) continue;
        double pos = std::isfinite(seconds) ? double(seconds) * v.clip->frequency() : 0.0;
        // The last frame is the limit because MixVoice reads the sample at the position before it
        // tests for the end.
        v.position = std::clamp(pos, 0.0, double(v.clip->samples() - 1));
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

bool AudioSource::MixVoice(Voice& v, float* out, int frames, long long first, float gain) {
    int i = 0;
    if (v.startAt > first) {
        if (v.startAt - first >= frames) return true;
        // With first 1000, startAt 1300 and 735 frames, mixing begins at frame 300 of the block.
        i = int(v.startAt - first);
    }
    const AudioClip& clip = *v.clip;
    const long long n = clip.samples();
    if (n <= 0) return false;
    // Clip frames per output frame: a 22050 Hz clip moves 0.5 at pitch 1 and 1.0 at pitch 2.
    const double step = double(pitch_) * clip.frequency() / AudioMixer::kRate;
    if (step <= 0) return true;  // held
    const bool loops = v.main && loop;
    const float g = mute ? 0.0f : gain * v.gain;
    if (g == 0.0f) {
        // Silent: only the position moves.
        v.position += step * (frames - i);
        if (v.position < double(n)) return true;
        if (!loops) return false;
        // A short clip can wrap several times in one block, so the remainder is taken.
        v.position = std::fmod(v.position, double(n));
        return true;
    }
    const std::vector<float>& s = clip.floatSamples();
    const int ch = std::max(1, clip.channels());
    // A mono clip feeds both sides from its one channel.
    const int right = ch > 1 ? 1 : 0;
    double pos = v.position;
    for (; i < frames; ++i) {
        const size_t k = size_t(pos);
        const float frac = float(pos - double(k));
        const float* a = &s[k * ch];
        float l = a[0], r = a[right];
        if (frac != 0.0f) {
            // The last frame blends towards frame 0 when looping, so the seam is joined; otherwise
            // it holds its own value.
            size_t next = k + 1 < size_t(n) ? k + 1 : (loops ? 0 : k);
            const float* b = &s[next * ch];
            l += (b[0] - l) * frac;
            r += (b[right] - r) * frac;
        }
        out[2 * i] += l * g;
        out[2 * i + 1] += r * g;
        pos += step;
        if (pos >= double(n)) {
            if (!loops) {
                v.position = pos;
                return false;
            }
            pos -= double(n);
            if (pos >= double(n)) pos = std::fmod(pos, double(n));
        }
    }
    v.position = pos;
    return true;
}

bool AudioSource::MixInto(float* out, int frames, long long first, float gain) {
    // No position moves while paused, but a delay still runs out, since startAt is an absolute
    // output sample.
    if (paused_) return !voices_.empty();
    const float g = gain * volume_;
    std::erase_if(voices_, [&](Voice& v) { return !MixVoice(v, out, frames, first, g); });
    return !voices_.empty();
}

void AudioListener::SetVolume(float v) { volume_ = Clamp01(v); }

}  // namespace engine
