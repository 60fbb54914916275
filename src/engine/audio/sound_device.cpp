/*
 * Carries the mix from the main thread to SDL's audio thread through a ring buffer guarded by a
 * mutex. Open restarts SDL's audio, empties the ring, hooks Feed as the consumer and then sets the
 * mixer's sink as the producer; Close removes the sink and restarts on the dummy driver. The open
 * flag and the driver name have no lock, so the audio thread must keep to the queue.
 */
#include "engine/audio/sound_device.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/log/log.h"

namespace engine {

namespace {

constexpr int kChannels = AudioMixer::kChannels;

// Interleaved floats from the main thread to SDL's audio thread.
struct Queue {
    std::mutex mutex;
    // Allocated once and never resized: 8820 frames of 2 channels are 17640 floats.
    std::vector<float> ring = std::vector<float>(size_t(SoundDevice::kMaxQueuedFrames) * kChannels);
    size_t head = 0;  // next float to play
    size_t size = 0;  // floats waiting

    void Push(const float* samples, size_t count) {
        std::lock_guard lock(mutex);
        const size_t cap = ring.size();
        // Only the newest floats of an oversized push can fit; cutting it here also keeps the drop
        // below from exceeding size.
        if (count > cap) {
            samples += count - cap;
            count = cap;
        }
        if (size + count > cap) {  // drop the oldest
            // With a capacity of 17640, 17000 waiting and 1470 arriving, the oldest 830 go.
            const size_t drop = size + count - cap;
            head = (head + drop) % cap;
            size -= drop;
        }
        size_t tail = (head + size) % cap;
        for (size_t i = 0; i < count; ++i) {
            ring[tail] = samples[i];
            tail = tail + 1 == cap ? 0 : tail + 1;
        }
        size += count;
    }
    void Pop(float* out, size_t count) {
        std::lock_guard lock(mutex);
        const size_t cap = ring.size();
        const size_t n = std::min(count, size);
        for (size_t i = 0; i < n; ++i) {
            out[i] = ring[head];
            head = head + 1 == cap ? 0 : head + 1;
        }
        size -= n;
        // A shortfall becomes silence: 2048 wanted with 1470 waiting leaves 578 zeros.
        std::fill(out + n, out + count, 0.0f);
    }
    void Clear() {
        std::lock_guard lock(mutex);
        head = size = 0;
    }
};

Queue& TheQueue() {
    static Queue q;
    return q;
}

bool g_open = false;
std::string g_driver;

void Feed(void*, Uint8* stream, int len) {
    // len counts bytes: 8192 bytes are 2048 floats, or 1024 stereo frames.
    TheQueue().Pop(reinterpret_cast<float*>(stream), size_t(len) / sizeof(float));
}

// Restarts SDL's audio and SDL_mixer on `driver` (null: SDL's choice). The format is fixed, so
// decoded clips and the hook see 44.1 kHz stereo floats whatever the device does.
bool Restart(const char* driver, std::string* error) {
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    // SDL reads the driver hint when the audio subsystem starts, so the subsystem must be down
    // before the hint changes.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (driver != nullptr)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    else
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("SDL audio cannot start: ") + SDL_GetError();
        return false;
    }
    // The final 0 allows no format changes, so SDL converts for the device.
    if (Mix_OpenAudioDevice(AudioMixer::kRate, AUDIO_F32SYS, kChannels, 1024, nullptr, 0) != 0) {
        if (error) *error = std::string("no sound device: ") + Mix_GetError();
        return false;
    }
    return true;
}

}  // namespace

bool SoundDevice::Open(std::string* error) {
    if (g_open) return true;
    InstallAudioDecoders();
    std::string why;
    if (!Restart(nullptr, &why)) {
        if (error) *error = why;
        std::string ignored;
        if (!Restart("dummy", &ignored)) Log::Error("audio: the silent driver cannot start again: " + ignored);
        return false;
    }
    g_driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    // Emptied before the hook and sink are set, so playback does not begin with leftover samples.
    TheQueue().Clear();
    Mix_HookMusic(&Feed, nullptr);
    AudioMixer::Instance().SetSink([](const float* samples, int frames) {
        TheQueue().Push(samples, size_t(frames) * kChannels);
    });
    g_open = true;
    return true;
}

void SoundDevice::Close() {
    if (!g_open) return;
    // The sink goes first, so no new samples enter the queue during the restart and the final
    // Clear leaves it empty.
    AudioMixer::Instance().SetSink({});
    g_open = false;
    g_driver.clear();
    std::string error;
    if (!Restart("dummy", &error)) Log::Error("audio: the silent driver cannot start again: " + error);
    TheQueue().Clear();
}

bool SoundDevice::isOpen() { return g_open; }

std::string SoundDevice::driver() { return g_driver; }

int SoundDevice::queuedFrames() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return int(q.size / kChannels);
}

}  // namespace engine
