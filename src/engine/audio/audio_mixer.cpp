/*
 * Mixes the playing sources into blocks of float samples, passes them to a sink and can keep them
 * as a 16-bit recording. Progress is counted in frames: SampleNow turns elapsed real time into a
 * frame number, and MixUntil produces blocks until written_ reaches the requested one. Install
 * ties this to a player's Audio phase and sets clock and counter to zero together. SDL_mixer
 * serves only to decode clips and must be opened before its decoder is registered.
 */
#include "engine/audio/audio_mixer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/asset_ref.h"
#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "util/file/atomic_file.h"

namespace engine {

namespace {
constexpr int kBlock = 1024;  // frames mixed at a time

void PutU16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
// Low byte first, as WAV files need, whatever the machine's byte order.
void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
}  // namespace

AudioMixer& AudioMixer::Instance() {
    static AudioMixer mixer;
    return mixer;
}

void AudioMixer::Install(Player& player) {
    // Removes the earlier system first, so that two players never drive the mixer at once.
    Uninstall();
    player_ = &player;
    // start_ and written_ must be reset together; otherwise the mixer would see a backlog to fill
    // or wait for the clock to catch up.
    start_ = Time::realtimeSinceStartupAsDouble();
    written_ = 0;
    recorded_.clear();
    for (auto& w : sources_)
        if (auto s = w.lock()) s->Stop();
    sources_.clear();
    systemId_ = player.AddSystem(FramePhase::Audio, [this] { MixToNow(); }, "audio");
}

void AudioMixer::Uninstall() {
    // player_ is used only if it is still the current player; a pointer to an earlier one is
    // compared but not followed.
    if (player_ != nullptr && Player::Current() == player_ && systemId_ != 0) player_->RemoveSystem(systemId_);
    player_ = nullptr;
    systemId_ = 0;
}

void AudioMixer::Reset() {
    Uninstall();
    sources_.clear();
    recorded_.clear();
    recording_ = false;
    written_ = 0;
    start_ = Time::realtimeSinceStartupAsDouble();
}

long long AudioMixer::SampleNow() const {
    // Half a second after the start gives kRate / 2. A clock that reads before start_ gives 0,
    // never a negative frame.
    const double t = Time::realtimeSinceStartupAsDouble() - start_;
    return t > 0 ? std::llround(t * kRate) : 0;
}

// A source is listed once however often it is added, since a second entry would mix it twice per
// block.
void AudioMixer::Add(const std::shared_ptr<AudioSource>& source) {
    for (auto& w : sources_)
        if (w.lock() == source) return;
    sources_.push_back(source);
}

void AudioMixer::StartRecording() {
    recorded_.clear();
    recording_ = true;
}

void AudioMixer::MixUntil(long long end) {
    while (written_ < end) {
        // A request for 2500 frames is made as 1024, 1024 and 452.
        const int frames = int(std::min<long long>(kBlock, end - written_));
        const bool silent = sources_.empty() || AudioListener::pause();
        if (!silent) {
            buffer_.assign(size_t(frames) * kChannels, 0.0f);
            const float gain = AudioListener::volume();
            // Mixing and pruning share one pass: a source that is gone, destroyed or returns false
            // from MixInto leaves the list and must be added again to be heard. MixInto must not
            // call Add, which would change the vector during the walk.
            std::erase_if(sources_, [&](const std::weak_ptr<AudioSource>& w) {
                auto s = w.lock();
                if (!s || !IsAlive(s)) return true;
                return !s->MixInto(buffer_.data(), frames, written_, gain);
            });
        }
        if (sink_) {
            // On a silent block the buffer still holds older samples, so it is cleared before the
            // sink sees it.
            if (silent) buffer_.assign(size_t(frames) * kChannels, 0.0f);
            sink_(buffer_.data(), frames);
        }
        if (recording_) {
            const size_t at = recorded_.size();
            // The new frames start as zeros, so silent stretches keep their length in the
            // recording.
            recorded_.resize(at + size_t(frames) * kChannels, 0);
            if (!silent)
                for (size_t i = 0; i < size_t(frames) * kChannels; ++i)
                    recorded_[at + i] = int16_t(std::lrint(std::clamp(buffer_[i], -1.0f, 1.0f) * 32767.0f));
        }
        // Advances during a pause too, so no backlog builds up to be mixed on resuming.
        written_ += frames;
    }
}

// Samples are interleaved and counted over all channels. 100 stereo frames are 200 samples or 400
// bytes, so the RIFF size is 436 and the whole file 444 bytes.
std::string EncodeWav16(const std::vector<int16_t>& samples, int channels, int rate) {
    const uint32_t bytes = uint32_t(samples.size() * 2);
    std::string s;
    s.reserve(44 + bytes);
    s += "RIFF";
    PutU32(s, 36 + bytes);
    s += "WAVEfmt ";
    PutU32(s, 16);
    PutU16(s, 1);
    PutU16(s, uint16_t(channels));
    PutU32(s, uint32_t(rate));
    PutU32(s, uint32_t(rate * channels * 2));
    PutU16(s, uint16_t(channels * 2));
    PutU16(s, 16);
    s += "data";
    PutU32(s, bytes);
    for (int16_t v : samples) PutU16(s, uint16_t(v));
    return s;
}

bool AudioMixer::WriteRecording(const std::string& path, std::string* error) const {
    return util::file::WriteFileAtomic(path, EncodeWav16(recorded_, kChannels, kRate), error);
}

namespace {

std::shared_ptr<AudioClip> DecodeWithSdlMixer(std::string name, std::string_view bytes, std::string* error) {
    // The stream reads the caller's bytes in place; the 1 in the next call makes SDL_mixer close
    // it, even on failure.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(std::min<size_t>(bytes.size(), 0x7FFFFFFF)));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (chunk == nullptr) {
        if (error) *error = std::string("cannot decode audio: ") + Mix_GetError();
        return nullptr;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // SDL_mixer converts chunks to the opened device's format, so the clip is described by that
    // spec, not by the file's own.
    Mix_QuerySpec(&rate, &format, &channels);
    // Copied before the chunk is freed, as the clip needs its own samples.
    std::string pcm(reinterpret_cast<const char*>(chunk->abuf), chunk->alen);
    Mix_FreeChunk(chunk);
    int bits = SDL_AUDIO_BITSIZE(format);
    auto clip = std::make_shared<AudioClip>(std::move(name), channels, rate, bits, std::move(pcm));
    clip->SetIeeeFloat(SDL_AUDIO_ISFLOAT(format));
    return clip;
}

}  // namespace

bool InstallAudioDecoders() {
    // Runs once per process, and a failure is remembered: later calls return false without trying
    // again.
    static const bool ok = [] {
        // Decoding only: never a sound device.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Error(std::string("audio: SDL cannot start: ") + SDL_GetError());
            return false;
        }
        Mix_Init(MIX_INIT_OGG);
        if (Mix_OpenAudio(AudioMixer::kRate, AUDIO_F32SYS, AudioMixer::kChannels, 1024) != 0) {
            Log::Error(std::string("audio: SDL_mixer cannot start: ") + Mix_GetError());
            return false;
        }
        AudioClip::SetCompressedDecoder(&DecodeWithSdlMixer);
        return true;
    }();
    return ok;
}

// Decoding failures are logged here and come back as null, so the caller needs only a null check.
std::shared_ptr<AudioClip> LoadAudioClip(const std::string& name, std::string_view bytes) {
    std::string error;
    auto clip = AudioClip::Decode(name, bytes, &error);
    if (!clip) Log::Error("audio clip " + name + ": " + error);
    return clip;
}

void RegisterAudioComponents() {
    // Properties go through their setters, so any work done there also happens when a value is set
    // by name; fields are bound to the member itself.
    TypeRegistry::Register<AudioSource>("AudioSource")
        .Property("clip", &AudioSource::clip, &AudioSource::SetClip)
        .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
        .Property("pitch", &AudioSource::pitch, &AudioSource::SetPitch)
        .Field("loop", &AudioSource::loop)
        .Field("mute", &AudioSource::mute)
        .Field("playOnAwake", &AudioSource::playOnAwake);
    TypeRegistry::Register<AudioListener>("AudioListener");
    InstallAudioDecoders();
}

}  // namespace engine
