// Mixing 32 looping sources for one 60 fps frame (735 stereo samples) through the engine mixer,
// against SDL's own mixing of the same 16-bit chunks (SDL_MixAudioFormat per channel into the output
// buffer, which is what SDL_mixer's channel mixer does for each playing channel).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace {

// Both benchmarks draw on the same generated tones and report the same item count, so their rates
// compare directly. The engine side builds its looping sources once, then moves the mixer on by
// one frame per iteration; the SDL side adds each chunk into one output buffer. World, Time and
// the mixer are process-wide state: the engine benchmark resets them before use, and the mixer and
// World again at the end.
constexpr int kSources = 32;
constexpr int kFrame = 735;
constexpr int kClipFrames = 44100;  // one second, stereo

double g_clock = 0;

// Interleaved stereo with the same sample left and right. With a peak of 800 the sum stays inside
// 16 bits: 32 sources at half volume reach at most 32 * 800 / 2 = 12800.
std::vector<int16_t> Tone(int i) {
    std::vector<int16_t> s(size_t(kClipFrames) * 2);
    for (int f = 0; f < kClipFrames; ++f)
        s[2 * f] = s[2 * f + 1] = int16_t(800 * std::sin(f * 0.01 * (i + 1)));
    return s;
}

void BM_EngineMix32Sources(benchmark::State& state) {
    engine::RegisterCoreComponents();
    engine::RegisterAudioComponents();
    engine::World::Clear();
    engine::Time::Reset([] { return g_clock; }, 0);
    auto& mixer = engine::AudioMixer::Instance();
    mixer.Reset();
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    for (int i = 0; i < kSources; ++i) {
        auto go = engine::GameObject::Create("s");
        auto* src = go->AddComponent<engine::AudioSource>();
        src->SetClip(engine::AudioClip::DecodeWav("tone", engine::EncodeWav16(Tone(i), 2, 44100)));
        src->loop = true;
        src->SetVolume(0.5f);
        src->Play();
        objects.push_back(go);
    }
    mixer.StartRecording();
    for (auto _ : state) {
        mixer.MixUntil(mixer.position() + kFrame);
        if (mixer.recorded().size() > (1u << 22)) mixer.StartRecording();  // keep memory flat
    }
    benchmark::DoNotOptimize(mixer.recorded().data());
    state.SetItemsProcessed(state.iterations() * kSources * kFrame);
    mixer.Reset();
    engine::World::Clear();
}
BENCHMARK(BM_EngineMix32Sources);

void BM_SdlMixAudio32Chunks(benchmark::State& state) {
    std::vector<std::vector<int16_t>> chunks;
    for (int i = 0; i < kSources; ++i) chunks.push_back(Tone(i));
    std::vector<int16_t> out(size_t(kFrame) * 2);
    size_t pos = 0;
    for (auto _ : state) {
        // SDL_MixAudioFormat adds to what the buffer holds, so the previous frame has to be
        // cleared first.
        std::fill(out.begin(), out.end(), 0);
        for (auto& c : chunks)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(c.data() + pos * 2),
                               AUDIO_S16SYS, Uint32(out.size() * 2), SDL_MIX_MAXVOLUME / 2);
        // The modulus 44100 - 735 = 43365 keeps pos + 735 within the clip: from 42630 the next
        // step gives 43365, which wraps to 0.
        pos = (pos + kFrame) % size_t(kClipFrames - kFrame);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSources * kFrame);
}
BENCHMARK(BM_SdlMixAudio32Chunks);

}  // namespace

BENCHMARK_MAIN();
