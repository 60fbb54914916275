#include "engine/assets/audio_clip.h"

#include <algorithm>

#include "engine/assets/asset_json.h"

namespace engine {

using asset_json::ReadU16;
using asset_json::ReadU32;

AudioClip::AudioClip(std::string name, int channels, int frequency, int bitsPerSample, std::string pcm)
    : Asset(std::move(name)),
      channels_(channels),
      frequency_(frequency),
      bitsPerSample_(bitsPerSample),
      pcm_(std::move(pcm)) {
    size_t frame = size_t(std::max(1, channels_)) * size_t(std::max(8, bitsPerSample_) / 8);
    samples_ = int(pcm_.size() / frame);
}

std::shared_ptr<AudioClip> AudioClip::DecodeWav(std::string name, std::string_view wav, std::string* error) {
    auto fail = [&](const char* why) -> std::shared_ptr<AudioClip> {
        if (error) *error = why;
        return nullptr;
    };
    if (wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE")
        return fail("not a RIFF WAVE file");
    size_t pos = 12;
    int channels = 0, rate = 0, bits = 0, format = 0;
    bool haveFmt = false;
    while (pos + 8 <= wav.size()) {
        std::string_view id = wav.substr(pos, 4);
        size_t len = ReadU32(wav, pos + 4);
        size_t body = pos + 8;
        if (len > wav.size() - body) return fail("truncated WAV chunk");
        if (id == "fmt ") {
            if (len < 16) return fail("bad WAV format chunk");
            format = ReadU16(wav, body);
            channels = ReadU16(wav, body + 2);
            rate = int(ReadU32(wav, body + 4));
            bits = ReadU16(wav, body + 14);
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) return fail("WAV data before its format");
            if ((format != 1 && format != 3 && format != 0xFFFE) || channels <= 0 || rate <= 0 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return fail("unsupported WAV encoding");
            return std::make_shared<AudioClip>(std::move(name), channels, rate, bits,
                                               std::string(wav.substr(body, len)));
        }
        pos = body + len + (len & 1);
    }
    return fail("WAV file without data");
}

AssetKindInfo AudioClipKind() {
    AssetKindInfo k;
    k.id = AssetKind::AudioClip;
    k.name = "AudioClip";
    k.extensions = {".wav"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        return AudioClip::DecodeWav(ctx.name, ctx.data, &error);
    };
    return k;
}

}  // namespace engine
