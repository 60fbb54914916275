#pragma once
// AudioClip: PCM samples. Stored as the file it was packed from (.wav or .ogg, as they are). WAV
// (PCM or IEEE float) is read here; other encodings (OGG Vorbis) go through the decoder that the
// audio module installs (SetCompressedDecoder), which yields PCM.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    bool ieeeFloat() const { return format_ == 3; }  // 32-bit samples are floats, not integers
    void SetIeeeFloat(bool f) { format_ = f ? 3 : 1; }
    // Parses a RIFF WAV file (PCM or IEEE float); null with `error` set when it is not one.
    static std::shared_ptr<AudioClip> DecodeWav(std::string name, std::string_view wav,
                                                std::string* error = nullptr);
    // WAV, else the installed decoder (an "OggS" file); null with `error` set when neither reads it.
    static std::shared_ptr<AudioClip> Decode(std::string name, std::string_view bytes,
                                             std::string* error = nullptr);
    using CompressedDecoder =
        std::function<std::shared_ptr<AudioClip>(std::string name, std::string_view bytes, std::string* error)>;
    static void SetCompressedDecoder(CompressedDecoder decoder);

    // The samples as floats in -1..1, interleaved (built on first use, then kept).
    const std::vector<float>& floatSamples() const;

private:
    int channels_, frequency_, bitsPerSample_, samples_ = 0;
    std::string pcm_;
    int format_ = 1;
    mutable std::vector<float> floats_;
    mutable bool floatsBuilt_ = false;
};

}  // namespace engine
