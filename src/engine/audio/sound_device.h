#pragma once
// The sound device of window runs: the mixer's output (AudioMixer's sink) played on SDL's audio
// device. Headless runs never open one; clips are decoded the same way in both.
//
// Open() restarts SDL's audio on the driver SDL picks (SDL_AUDIODRIVER chooses one: "disk" with
// SDL_DISKAUDIOFILE writes the output to a file) in 44.1 kHz stereo floats and hooks the mixer to
// it; Close() goes back to the silent "dummy" driver used for decoding. The mix waits in a queue of
// at most kMaxQueuedFrames for the device's thread; past that the oldest samples are dropped, and
// a device that runs ahead of the mix plays silence.
#include <string>

namespace engine {

class SoundDevice {
public:
    static constexpr int kMaxQueuedFrames = 44100 / 5;  // 0.2 s

    // False with *error set (and the dummy driver kept) when no device can be opened.
    static bool Open(std::string* error);
    static void Close();
    static bool isOpen();
    // The driver in use ("pulseaudio", "alsa", "disk", ...); empty when closed.
    static std::string driver();
    // Frames of the mix waiting for the device.
    static int queuedFrames();
};

}  // namespace engine
