/*
 * Plays music on one background source and effects on a pool of reusable ones. The music's
 * finished callback is driven by a routine that waits for the clip's length, whereas a fade is
 * driven by Update from the marks that BackgroundMusicFadeTo stores. Stopping the music therefore
 * cancels the wait but leaves the fade state alone. Sources are checked with IsAlive before use,
 * because the raw pointers kept here can outlast the objects.
 */
#include "services/sound/ec_sound_manager.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/singleton.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/prefs/player_prefs.h"
#include "util/text/number.h"
#include "util/text/strings.h"

namespace {

engine::Routine CallAfter(float seconds, ECSoundManager* manager) {
    co_await engine::WaitForSeconds{seconds};
    if (manager->m_luaCallback) manager->m_luaCallback();
}

}  // namespace

ECSoundManager* ECSoundManager::GetInstance() {
    ECSoundManager* m = engine::FindOrCreateSingleton<ECSoundManager>("ECSoundManager");
    m_Instance = m;
    return m;
}

void ECSoundManager::Awake() { m_Instance = this; }

void ECSoundManager::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
}

engine::AudioSource* ECSoundManager::NewSource(const char* objectName) {
    auto go = engine::GameObject::Create(objectName);
    go->transform()->SetParent(transform(), false);
    auto* source = go->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    return source;
}

void ECSoundManager::PlayBackgroundMusic(std::shared_ptr<engine::AudioClip> clip, bool loop, float volume,
                                         Callback callback) {
    m_luaCallback = std::move(callback);
    if (m_background == nullptr || !engine::IsAlive(m_background)) m_background = NewSource("background");
    if (!clip) return;
    // Stopping has to precede the StartRoutine below, because it ends all routines of this
    // component, the new wait included. It also drops the previous track's wait, which would
    // otherwise call the new callback early.
    StopBackgroundMusic();
    m_background->SetClip(clip);
    m_background->loop = loop;
    m_background->SetVolume(volume);
    m_background->Play();
    StartRoutine(CallAfter(clip->length(), this));
}

void ECSoundManager::StopBackgroundMusic() {
    StopAllRoutines();
    if (m_background != nullptr && engine::IsAlive(m_background)) m_background->Stop();
}

void ECSoundManager::BackgroundMusicFadeTo(float to, float duration, Callback callback) {
    if (m_background == nullptr || !engine::IsAlive(m_background)) return;
    // Written as a negated comparison so that a NaN duration also lands here; it would fail a
    // plain "duration <= 0" test.
    if (!(duration > 0)) {
        // Nothing to spread over: the volume at once, then the callback.
        fading = false;
        m_background->SetVolume(to);
        if (callback) callback();
        return;
    }
    fading = true;
    fadeBegin = fadeCurrent = engine::Time::realtimeSinceStartup();
    fadeDuration = duration;
    volumeBegin = m_background->volume();
    volumeTarget = to;
    fadeCallback = std::move(callback);
}

void ECSoundManager::Update() {
    if (!fading) return;
    fadeCurrent += engine::Time::deltaTime();
    const float elapsed = fadeCurrent - fadeBegin;
    if (m_background != nullptr && engine::IsAlive(m_background))
        m_background->SetVolume(volumeBegin + (volumeTarget - volumeBegin) * elapsed / fadeDuration);
    // The marks are floats summed frame by frame: allow their rounding.
    if (elapsed >= fadeDuration - 1e-4f) {
        fading = false;
        // The copy lets the callback start another fade, which replaces fadeCallback while the old
        // function is still running. Clearing fading first keeps that new fade active.
        Callback done = fadeCallback;
        if (done) done();
    }
}

void ECSoundManager::PlaySound(std::shared_ptr<engine::AudioClip> clip, float volume) {
    engine::AudioSource* source = nullptr;
    // The first idle source is reused; the pool grows only when every living source is busy.
    for (auto* s : m_sounds)
        if (engine::IsAlive(s) && !s->isPlaying()) {
            source = s;
            break;
        }
    if (source == nullptr) {
        source = NewSource("sound");
        m_sounds.push_back(source);
    }
    if (!clip) return;
    source->SetVolume(volume);
    source->PlayOneShot(std::move(clip), 1.0f);
}

bool IsSoundOn() {
    static const std::string kKey = "SOUND_STATE_KEY";
    if (!engine::PlayerPrefs::HasKey(kKey)) return true;
    // The smallest int serves as the mark for "no integer here". It is written as a subtraction
    // because 2147483648 does not fit in an int.
    constexpr int kNotInt = -2147483647 - 1;
    const int i = engine::PlayerPrefs::GetInt(kKey, kNotInt);
    if (i != kNotInt) return i != 0;
    const std::string text(util::text::Trim(engine::PlayerPrefs::GetString(kKey, "1")));
    if (auto v = util::text::ParseInt32(text)) return *v != 0;
    // Getting back two different defaults shows that no text is stored; a stored "x" would answer
    // "x" both times.
    if (engine::PlayerPrefs::GetString(kKey, "x") == "x" && engine::PlayerPrefs::GetString(kKey, "y") == "y")
        return engine::PlayerPrefs::GetFloat(kKey, 1.0f) != 0.0f;  // stored as a float
    return true;
}
