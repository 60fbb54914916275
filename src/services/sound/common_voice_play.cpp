/*
 * Plays one voice at a time and reports its end to Lua by polling. PlayVoice stops the current
 * voice, stores the callback reference and starts a routine that loads the clip and plays it on a
 * source created on first need. That routine sets running, and Update watches for the source to
 * fall silent, then clears running and calls the function behind the reference.
 */
#include "services/sound/common_voice_play.h"

#include "engine/audio/audio_clip_request.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene_query.h"
#include "engine/log/log.h"
#include "engine/net/web_request.h"
#include "lua/state/lua_state.h"

CommonVoicePlay* CommonVoicePlay::Instance() {
    if (m_instance != nullptr && engine::IsAlive(m_instance)) return m_instance;
    m_instance = engine::FindObjectOfType<CommonVoicePlay>();
    // Awake may already have recorded the new component; assigning the result here sets the same
    // pointer.
    if (m_instance == nullptr) m_instance = engine::GameObject::Create("CommonVoicePlay")->AddComponent<CommonVoicePlay>();
    return m_instance;
}

void CommonVoicePlay::Awake() {
    if (m_instance == nullptr || !engine::IsAlive(m_instance)) m_instance = this;
}

void CommonVoicePlay::OnDestroy() {
    if (m_instance == this) m_instance = nullptr;
}

std::string CommonVoicePlay::VoiceUrl(const std::string& filePath) {
    std::string url = filePath;
    if (url.find(".wav") == std::string::npos) url += ".wav";
    if (url.find("file://") == std::string::npos) url = "file://" + url;
    return url;
}

void CommonVoicePlay::PlayVoice(const std::string& path, int32_t callback) {
    engine::Log::Info("PlayVoice: " + path);
    // This must come before StartRoutine, since it cancels whatever loading_ holds.
    StopVoice();
    playVoiceCallback = callback;
    loading_ = StartRoutine(LoadAndPlayAudioClip(path));
}

void CommonVoicePlay::StopVoice() {
    running = false;
    if (loading_) {
        StopRoutine(loading_);
        loading_.reset();
    }
    if (m_audioSource != nullptr && engine::IsAlive(m_audioSource) && m_audioSource->isPlaying()) m_audioSource->Stop();
}

engine::Routine CommonVoicePlay::LoadAndPlayAudioClip(std::string filePath) {
    if (filePath.empty()) co_return;
    const std::string url = VoiceUrl(filePath);
    engine::Log::Info("LoadAndPlayAudioClip: " + url);
    // Fetched and decoded off the frame (WAV or OGG).
    auto request = engine::AudioClipRequest::Load(url);
    co_await request;
    if (m_audioSource == nullptr || !engine::IsAlive(m_audioSource)) {
        m_audioSource = gameObject()->AddComponent<engine::AudioSource>();
        m_audioSource->playOnAwake = false;
    }
    if (m_audioSource->isPlaying()) m_audioSource->Stop();
    if (!request->clip()) {
        engine::Log::Warning("voice " + url + ": " + request->error());
        co_return;
    }
    m_audioSource->SetClip(request->clip());
    m_audioSource->Play();
    // Set only once playback has begun; during loading the source is silent too, and Update would
    // take that for the end of the voice.
    running = true;
}

void CommonVoicePlay::Update() {
    if (!running || m_audioSource == nullptr || !engine::IsAlive(m_audioSource) || m_audioSource->isPlaying()) return;
    // Cleared before the Lua call, so one ending is reported once.
    running = false;
    if (playVoiceCallback <= 0 || !wLua::L) return;
    lua_State* L = wLua::L->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, playVoiceCallback);
    lua_pushnumber(L, 0);
    wLua::L->Call(1);
}
