/*
 * Turns the bytes of a sound file into an AudioClip and its stored samples into floats. Decode
 * looks at the first four bytes and hands the data to the installed decoder or to DecodeWav, which
 * walks the RIFF chunks and copies the first data chunk into a clip. The raw bytes stay as they
 * were read; floatSamples converts them on its first call and keeps the result. The sample format
 * must therefore be set before that call, as DecodeWav does.
 */
#include "engine/assets/audio_clip.h"

#include <algorithm>
#include <cstring>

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
    // Bytes in one frame, a sample for each channel. Both max calls keep the divisor above zero.
    // 16-bit stereo gives 2 * 2 = 4, so 10 bytes of PCM count as 2 samples and the odd 2 bytes are
    // left out.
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
        // The loop condition guarantees body <= wav.size(), so this subtraction can't wrap.
        if (len > wav.size() - body) return fail("truncated WAV chunk");
        if (id == "fmt ") {
            if (len < 16) return fail("bad WAV format chunk");
            format = ReadU16(wav, body);
            channels = ReadU16(wav, body + 2);
            rate = int(ReadU32(wav, body + 4));
            bits = ReadU16(wav, body + 14);
            // In the extensible format the real encoding is the first two bytes of the sub-format
            // GUID, 24 bytes into the chunk, hence the 26 byte minimum.
            if (format == 0xFFFE && len >= 26) format = ReadU16(wav, body + 24) == 3 ? 3 : 1;
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) return fail("WAV data before its format");
            if ((format != 1 && format != 3 && format != 0xFFFE) || channels <= 0 || rate <= 0 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return fail("unsupported WAV encoding");
            if (format == 3 && bits != 32) return fail("unsupported WAV encoding");
            auto clip = std::make_shared<AudioClip>(std::move(name), channels, rate, bits,
                                                    std::string(wav.substr(body, len)));
            clip->SetIeeeFloat(format == 3);
            return clip;
        }
        // RIFF chunks start at even offsets: a 5 byte chunk moves pos by 8 + 5 + 1 = 14.
        pos = body + len + (len & 1);
    }
    return fail("WAV file without data");
}

namespace {
// A function-local static is built on first use, so a decoder can be installed even during static
// initialization. Until then the slot is empty and tests false.
AudioClip::CompressedDecoder& CompressedDecoderSlot() {
    static AudioClip::CompressedDecoder decoder;
    return decoder;
}
}  // namespace

void AudioClip::SetCompressedDecoder(CompressedDecoder decoder) { CompressedDecoderSlot() = std::move(decoder); }

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, std::string_view bytes, std::string* error) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "OggS") {
        if (!CompressedDecoderSlot()) {
            if (error) *error = "no OGG decoder (the audio module is not installed)";
            return nullptr;
        }
        return CompressedDecoderSlot()(std::move(name), bytes, error);
    }
    return DecodeWav(std::move(name), bytes, error);
}

const std::vector<float>& AudioClip::floatSamples() const {
    if (floatsBuilt_) return floats_;
    floatsBuilt_ = true;
    const int ch = std::max(1, channels_);
    // samples_ counts whole frames only, which keeps the reads below inside pcm_.
    const size_t n = size_t(samples_) * size_t(ch);
    floats_.resize(n);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pcm_.data());
    for (size_t i = 0; i < n; ++i) {
        float v = 0;
        switch (bitsPerSample_) {
            case 8:
                // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 255 gives
                // about 0.992.
                v = (float(p[i]) - 128.0f) / 128.0f;
                break;
            case 16:
                v = float(int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)))) / 32768.0f;
                break;
            case 24: {
                // The three bytes fill the top of the word so that their sign bit lands in bit 31;
                // the shift right then extends it. Bytes 00 00 80 give -8388608, which is -1.
                int32_t x = int32_t(uint32_t(p[3 * i]) << 8 | uint32_t(p[3 * i + 1]) << 16 | uint32_t(p[3 * i + 2]) << 24);
                v = float(x >> 8) / 8388608.0f;
                break;
            }
            case 32:
                if (format_ == 3) {
                    uint32_t bits = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                                    uint32_t(p[4 * i + 3]) << 24;
                    std::memcpy(&v, &bits, 4);
                    // Only NaN differs from itself. The clamp below would let it through, as its
                    // comparisons with NaN are false.
                    if (!(v == v)) v = 0;
                } else {
                    int32_t x = int32_t(uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                                        uint32_t(p[4 * i + 3]) << 24);
                    v = float(double(x) / 2147483648.0);
                }
                break;
        }
        floats_[i] = std::clamp(v, -1.0f, 1.0f);
    }
    return floats_;
}

AssetKindInfo AudioClipKind() {
    AssetKindInfo k;
    k.id = AssetKind::AudioClip;
    k.name = "AudioClip";
    k.extensions = {".wav", ".ogg"};
    // The contents choose the decoder, not the extension.
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        return AudioClip::Decode(ctx.name, ctx.data, &error);
    };
    return k;
}

}  // namespace engine
