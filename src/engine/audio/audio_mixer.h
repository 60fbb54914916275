#pragma once
// The engine's mixer: every playing AudioSource summed into one 44.1 kHz stereo stream, in step with
// the engine clock. Each frame's Audio phase mixes the output samples up to
// round((realtimeSinceStartup - start) * 44100), so a run on the manual clock gives the same samples
// every time. The mix goes to the recording (`--audio-out FILE.wav`: 16-bit stereo WAV written at the
// end of the run); there is no fixed number of channels: any number of sources play at once.
//
// Clips come from WAV (the engine's own reader) or OGG Vorbis (SDL_mixer's decoder, installed by
// InstallAudioDecoders; it opens SDL's "dummy" audio driver, never a sound device).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/audio_clip.h"

namespace engine {

class AudioSource;
class Player;

class AudioMixer {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    static AudioMixer& Instance();

    // Adds the Audio-phase system to the player and starts the output at the current time. Resets
    // the output position and the recording; sources keep playing.
    void Install(Player& player);
    void Uninstall();
    // Forgets every source, the recording and the output position (tests, end of a run).
    void Reset();

    // The output sample a source started now begins at.
    long long SampleNow() const;
    long long position() const { return written_; }
    // Mixes (and records) the output up to sample `end` (exclusive).
    void MixUntil(long long end);
    void MixToNow() { MixUntil(SampleNow()); }
    void Add(const std::shared_ptr<AudioSource>& source);
    size_t playingSources() const { return sources_.size(); }

    // The recording: off until StartRecording; interleaved 16-bit stereo from the output position at
    // that moment.
    void StartRecording();
    void StopRecording() { recording_ = false; }
    const std::vector<int16_t>& recorded() const { return recorded_; }
    bool WriteRecording(const std::string& path, std::string* error) const;

    // Receives the mix as it is made, silence included (the sound device of window runs):
    // interleaved stereo floats at kRate, `frames` frames a call. An empty function removes it.
    using Sink = std::function<void(const float* samples, int frames)>;
    void SetSink(Sink sink) { sink_ = std::move(sink); }

private:
    std::vector<std::weak_ptr<AudioSource>> sources_;
    std::vector<float> buffer_;
    std::vector<int16_t> recorded_;
    Sink sink_;
    double start_ = 0;
    long long written_ = 0;
    bool recording_ = false;
    int systemId_ = 0;
    Player* player_ = nullptr;
};

// A 16-bit PCM WAV file of interleaved samples.
std::string EncodeWav16(const std::vector<int16_t>& samples, int channels, int rate);

// Installs SDL_mixer's OGG decoder as AudioClip's compressed decoder (once; false when SDL cannot
// start, with the reason logged: OGG clips then fail to load with an error).
bool InstallAudioDecoders();

// A clip from the bytes of a WAV or OGG file; null and a logged error naming `name` when the bytes
// are not one (truncated, unreadable, another format).
std::shared_ptr<AudioClip> LoadAudioClip(const std::string& name, std::string_view bytes);

// AudioSource and AudioListener in the type registry, and the decoders.
void RegisterAudioComponents();

}  // namespace engine
