// AudioClip, AudioSource and AudioListener.
#include "engine/audio/audio_source.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"

namespace lua::bindings {

// Describes three audio classes to Lua by chaining member registrations on a ClassBuilder and
// returning the finished BindingClass. Clip and source members receive the native object, while
// listener members take no object and work on static engine state. AudioClip is read-only here; a
// clip reaches a source either through the source's clip property or as the argument of a one-shot
// play.
BindingClass BindAudioClip() {
    using engine::AudioClip;
    return lua::bind::ClassBuilder<AudioClip>("AudioClip", "Object")
        .Get<[](AudioClip& c) { return c.length(); }>("length")
        .Get<[](AudioClip& c) { return c.samples(); }>("samples")
        .Get<[](AudioClip& c) { return c.channels(); }>("channels")
        .Get<[](AudioClip& c) { return c.frequency(); }>("frequency")
        .Build();
}

// PlayOneShot is registered twice under one name. The short form passes a scale of 1.0f, so
// PlayOneShot(clip) does the same as PlayOneShot(clip, 1). Clips arrive as shared_ptr and are
// moved on to the source, so the clip stays alive at least for the length of the call.
BindingClass BindAudioSource() {
    using engine::AudioClip;
    using engine::AudioSource;
    return lua::bind::ClassBuilder<AudioSource>("AudioSource", "Behaviour")
        .Prop<[](AudioSource& s) { return s.clip(); },
              [](AudioSource& s, std::shared_ptr<AudioClip> c) { s.SetClip(std::move(c)); }>("clip")
        .Prop<[](AudioSource& s) { return s.volume(); }, [](AudioSource& s, float v) { s.SetVolume(v); }>("volume")
        .Prop<[](AudioSource& s) { return s.pitch(); }, [](AudioSource& s, float v) { s.SetPitch(v); }>("pitch")
        .Prop<&AudioSource::loop, &AudioSource::loop>("loop")
        .Prop<&AudioSource::mute, &AudioSource::mute>("mute")
        .Prop<&AudioSource::playOnAwake, &AudioSource::playOnAwake>("playOnAwake")
        .Prop<[](AudioSource& s) { return s.time(); }, [](AudioSource& s, float t) { s.SetTime(t); }>("time")
        .Get<[](AudioSource& s) { return s.timeSamples(); }>("timeSamples")
        .Get<[](AudioSource& s) { return s.isPlaying(); }>("isPlaying")
        .Method<[](AudioSource& s) { s.Play(); }>("Play")
        .Method<[](AudioSource& s, float delay) { s.PlayDelayed(delay); }>("PlayDelayed")
        .Method<[](AudioSource& s, std::shared_ptr<AudioClip> c) { s.PlayOneShot(std::move(c), 1.0f); }>("PlayOneShot")
        .Method<[](AudioSource& s, std::shared_ptr<AudioClip> c, float scale) { s.PlayOneShot(std::move(c), scale); }>(
            "PlayOneShot")
        .Method<[](AudioSource& s) { s.Pause(); }>("Pause")
        .Method<[](AudioSource& s) { s.UnPause(); }>("UnPause")
        .Method<[](AudioSource& s) { s.Stop(); }>("Stop")
        .Build();
}

// volume and pause are static in the engine, so a script sets them on the class and not on one
// listener. Each needs its StaticGet and StaticSet under the same name to be both readable and
// writable.
BindingClass BindAudioListener() {
    using engine::AudioListener;
    return lua::bind::ClassBuilder<AudioListener>("AudioListener", "Behaviour")
        .StaticGet<[] { return AudioListener::volume(); }>("volume")
        .StaticSet<[](float v) { AudioListener::SetVolume(v); }>("volume")
        .StaticGet<[] { return AudioListener::pause(); }>("pause")
        .StaticSet<[](bool p) { AudioListener::SetPause(p); }>("pause")
        .Build();
}

}  // namespace lua::bindings
