#pragma once
// AudioClip: PCM samples. Stored as a RIFF WAV file (PCM or IEEE float), packed from .wav files as
// they are.
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset_kinds.h"

namespace engine {

class AudioClip : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::AudioClip;
    AudioClip(std::string name, int channels, int frequency, int bitsPerSample, std::string pcm);
    AssetKind kind() const override { return kKind; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int bitsPerSample() const { return bitsPerSample_; }
    int samples() const { return samples_; }  // per channel
    float length() const { return frequency_ > 0 ? float(samples_) / float(frequency_) : 0.0f; }
    const std::string& pcm() const { return pcm_; }
    // Parses a RIFF WAV file (PCM or IEEE float); null with `error` set when it is not one.
    static std::shared_ptr<AudioClip> DecodeWav(std::string name, std::string_view wav,
                                                std::string* error = nullptr);

private:
    int channels_, frequency_, bitsPerSample_, samples_ = 0;
    std::string pcm_;
};

}  // namespace engine
