/*
 * Plays sound through scripts, UI components and the voice player, and judges the result by the
 * samples that come out of the mixer. The clips hold one constant value, so a recorded sample
 * tells which sources were playing and at what volume. Samples are mixed as the harness advances
 * frames, which is why a test starts a sound, runs some frames and then reads At or Last. The
 * sound singletons and the mixer outlive a test, so the fixture clears them around it.
 */
#include <gtest/gtest.h>

#include "engine/input/input.h"

#include "engine/scene/resources.h"

#include "engine/events/event_system.h"
#include "engine/audio/audio_source.h"
#include "engine/ui/controls.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/core/game_object.h"
#include "engine/core/singleton.h"
#include "engine/net/web_request.h"
#include "engine/prefs/player_prefs.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "../../lua/bind/lua_fixture.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_static.h"
#include "services/sound/common_voice_play.h"
#include "services/sound/ec_sound_manager.h"
#include "services/sound/sound_module.h"
#include "services/sound/sound_play_ui.h"

namespace {

using engine::AudioClip;
using engine::AudioMixer;

// Makes a mono WAV whose samples all equal value * 32768, so 0.25 gives 8192. Values must stay
// below 1, since 1.0 would give 32768, one more than int16_t can hold.
std::string ConstantWav(int frames, float value, int rate = 44100) {
    std::vector<int16_t> s(size_t(frames), int16_t(std::lrint(value * 32768.0f)));
    return engine::EncodeWav16(s, 1, rate);
}
// Goes through the WAV decoder, as a clip loaded from a file does. At 44100 samples a second, 4410
// frames last 0.1 s.
std::shared_ptr<AudioClip> ConstantClip(const char* name, int frames, float value) {
    return AudioClip::DecodeWav(name, ConstantWav(frames, value));
}
// The expected recorded sample for a mixed level. Sources add up before the conversion, so a test
// passes the sum of clip value times volume.
int16_t Level(float v) { return int16_t(std::lrint(v * 32767.0f)); }

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        module.RegisterTypes();
        // Clears instances an earlier test may have left, whose objects belonged to a harness that
        // is gone.
        Forget();
        L = bindtest::OpenLua([this](Lua_Register& bindings) {
            lua::bindings::AddEngineBindings(bindings);
            module.RegisterBindings(bindings);
        });
        // The harness installs the engine modules: the mixer and web-request polling are already on its player.
        mixer.StartRecording();
    }
    void TearDown() override {
        // The mixer is one shared instance, so its sources and recording must not reach the next
        // test.
        mixer.Reset();
        bindtest::CloseLua();
        Forget();
    }
    // The sound manager is held both in its own static and in the engine's singleton table.
    // Clearing just one would leave a stale pointer in the other.
    static void Forget() {
        ECSoundManager::m_Instance = nullptr;
        CommonVoicePlay::m_instance = nullptr;
        engine::SetSingletonInstance<ECSoundManager>(nullptr);
    }
    void Global(const char* name, const std::shared_ptr<AudioClip>& clip) {
        LuaStatic::addObject2Lua(L, LuaObject(clip), "AudioClip");
        lua_setglobal(L, name);
    }
    std::string Run(const std::string& code) { return testing_support::LuaRun(L, code); }
    std::string Eval(const std::string& expr) { return testing_support::LuaEval(L, expr); }
    // The recording holds two channels side by side, so sample i starts at index 2 * i and the
    // first channel is read. at() throws when the index lies past the recorded end.
    int16_t At(long long i) const { return mixer.recorded().at(size_t(2 * i)); }
    // The newest sample mixed, so at least one frame must have run.
    int16_t Last() const { return At(mixer.position() - 1); }

    SoundModule module;
    testing_support::PlayerHarness h;  // 60 fps: 735 samples a frame
    AudioMixer& mixer = AudioMixer::Instance();
    lua_State* L = nullptr;
};

TEST_F(SoundTest, ScriptsPlayMusicAndEffectsIntoTheRecording) {
    Global("music", ConstantClip("music", 22050, 0.25f));  // 0.5 s
    Global("fx", ConstantClip("fx", 4410, 0.5f));          // 0.1 s
    ASSERT_EQ(Run(R"(
        finished = 0
        m = ECSoundManager.GetInstance()
        m:PlayBackgroundMusic(music, true, 0.5, function() finished = finished + 1 end)
        function effect()
            if PlayerPrefs.GetInt("SOUND_STATE_KEY") ~= 0 or not PlayerPrefs.HasKey("SOUND_STATE_KEY") then
                m:PlaySound(fx, 0.5)
            end
        end
    )"), "");
    // Three frames of 735 samples bring the mix to sample 2205, where the two effects come in.
    h.Frames(3);                             // sample 2205
    ASSERT_EQ(Run("effect() effect()"), "");  // two sources at once
    h.Frames(9);                             // sample 8820
    // The first effect was still playing when the second was asked for, so a second source had to
    // be made.
    EXPECT_EQ(ECSoundManager::m_Instance->m_sounds.size(), 2u);
    // Music alone gives 0.25 * 0.5 = 0.125. Two effects at 0.5 * 0.5 add 0.5, hence 0.625, and
    // they end 4410 samples after 2205, at 6615.
    EXPECT_EQ(At(0), Level(0.125f));
    EXPECT_EQ(At(2204), Level(0.125f));
    EXPECT_EQ(At(2205), Level(0.625f));
    EXPECT_EQ(At(6614), Level(0.625f));
    EXPECT_EQ(At(6615), Level(0.125f));

    // The switch off: the script plays nothing; on again: the first free source is reused.
    ASSERT_EQ(Run("PlayerPrefs.SetInt('SOUND_STATE_KEY', 0) effect()"), "");
    h.Frames(1);
    EXPECT_EQ(Last(), Level(0.125f));
    ASSERT_EQ(Run("PlayerPrefs.SetInt('SOUND_STATE_KEY', 1) effect()"), "");
    h.Frames(1);
    // Music at 0.125 plus one effect at 0.25.
    EXPECT_EQ(Last(), Level(0.375f));
    EXPECT_EQ(ECSoundManager::m_Instance->m_sounds.size(), 2u);

    // "finished" once, after the first pass of the looping music (0.5 s of game time).
    h.Frames(16);  // t = 29/60
    EXPECT_EQ(Eval("finished"), "0");
    h.Frames(1);
    EXPECT_EQ(Eval("finished"), "1");
    // Two more passes of the 0.5 s loop go by without another call.
    h.Frames(60);
    EXPECT_EQ(Eval("finished"), "1");
    EXPECT_EQ(Last(), Level(0.125f));  // still looping

    // A fade of 1 s to 0; after half of it the volume is halfway; it ends with its callback.
    ASSERT_EQ(Run("faded = false m:BackgroundMusicFadeTo(0, 1, function() faded = true end)"), "");
    h.Frames(30);
    // The fade starts from the volume the music was given, 0.5, so halfway to 0 is 0.25.
    EXPECT_NEAR(ECSoundManager::m_Instance->m_background->volume(), 0.25f, 1e-3);
    h.Frames(30);
    EXPECT_EQ(Eval("faded"), "true");
    EXPECT_NEAR(ECSoundManager::m_Instance->m_background->volume(), 0.0f, 1e-3);
    // A fade of duration 0 sets the volume at once and calls back.
    ASSERT_EQ(Run("faded = false m:BackgroundMusicFadeTo(1, 0, function() faded = true end)"), "");
    // No frame has run since the call, so the callback came from within it.
    EXPECT_EQ(Eval("faded"), "true");
    EXPECT_EQ(ECSoundManager::m_Instance->m_background->volume(), 1.0f);

    // Stopping the music drops its pending "finished" call.
    ASSERT_EQ(Run("finished = 0 m:PlayBackgroundMusic(music, false, 1, function() finished = 1 end) "
                  "m:StopBackgroundMusic()"),
              "");
    // 40 frames last longer than the 0.5 s clip, so a call still pending would have come by now.
    h.Frames(40);
    EXPECT_EQ(Eval("finished"), "0");
    EXPECT_EQ(Last(), 0);
}

TEST_F(SoundTest, SoundPlayUIReadsTheSwitchAsIntegerOrText) {
    auto clip = ConstantClip("click", 44100, 0.5f);
    auto go = engine::GameObject::Create("button");
    // The object is off while it is set up; otherwise the Enable trigger could fire before the
    // clip is in place.
    go->SetActive(false);
    auto* ui = go->AddComponent<SoundPlayUI>();
    ui->triggerType = SoundPlayUI::Enable;
    ui->clip = clip;
    struct Case {
        const char* stored;
        bool text;
        bool plays;
    };
    // Zero mutes, whether stored as an integer or as text and even with spaces around it. A
    // missing key, another number or a text that is no number lets the sound play.
    for (const Case& c : {Case{nullptr, false, true}, Case{"0", false, false}, Case{"0", true, false},
                          Case{" 0 ", true, false}, Case{"1", true, true}, Case{"7", false, true},
                          Case{"on", true, true}}) {
        // Removes the value of the case before, so that neither it nor its stored type carries
        // over.
        engine::PlayerPrefs::DeleteKey("SOUND_STATE_KEY");
        if (c.stored && c.text) engine::PlayerPrefs::SetString("SOUND_STATE_KEY", c.stored);
        if (c.stored && !c.text) engine::PlayerPrefs::SetInt("SOUND_STATE_KEY", std::stoi(c.stored));
        go->SetActive(true);
        h.Frames(1);
        EXPECT_EQ(Last() != 0, c.plays) << (c.stored ? c.stored : "absent") << (c.text ? " as text" : "");
        go->SetActive(false);
        // The click lasts 1 s and would run on into the next case, making a muted one look as if
        // it played.
        for (auto* s : ECSoundManager::GetInstance()->m_sounds) s->Stop();
        h.Frames(1);
    }
    // With the switch absent the sound would play, so the silence here comes from isNeed alone.
    ui->isNeed = false;
    engine::PlayerPrefs::DeleteKey("SOUND_STATE_KEY");
    go->SetActive(true);
    h.Frames(1);
    EXPECT_EQ(Last(), 0);
}

// A press on the element plays the click; with PointerUp only the release does. A sound started in a
// frame sounds from that frame's time on, so it is heard in the next frame's mix. The template names
// the clip as a resource, and the button beside the sound component gets the same events.
TEST_F(SoundTest, SoundPlayUIPlaysOnPointerEventsOfTheElement) {
    h.Write("resources/Sounds/click.wav", ConstantWav(44100, 0.5f));
    h.Write("resources/Prefabs/Click.json", R"({"name":"Root","rectTransform":{"sizeDelta":[0,0]},
      "components":[{"type":"Canvas"},{"type":"GraphicRaycaster"}],
      "children":[{"name":"Btn","rectTransform":{"sizeDelta":[200,100]},
        "components":[{"type":"Image"},{"type":"Button"},{"type":"SoundPlayUI","fields":{"clip":"Sounds/click"}}]},
       {"name":"Other","rectTransform":{"sizeDelta":[10,10]},
        "components":[{"type":"SoundPlayUI","fields":{"clip":"Sounds/click"}}]}]})");
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    auto tpl = engine::Resources::LoadTemplate("Prefabs/Click");
    ASSERT_TRUE(tpl);
    auto root = engine::Object::Instantiate(tpl.get());
    auto* ui = root->transform()->Find("Btn")->gameObject()->GetComponent<SoundPlayUI>();
    ASSERT_TRUE(ui && ui->clip);
    // The clip is named after the last part of its resource path, without the folder.
    EXPECT_EQ(ui->clip->name(), "click");
    EXPECT_EQ(ui->clip->samples(), 44100);
    // Two references to one resource share the loaded clip.
    EXPECT_EQ(root->transform()->Find("Other")->gameObject()->GetComponent<SoundPlayUI>()->clip, ui->clip);
    int clicks = 0;
    ui->gameObject()->GetComponent<engine::Button>()->onClick.AddListener([&] { ++clicks; });
    h.Frame();
    h.Touch(0, engine::TouchPhase::Began, {540, 960});
    h.Frames(2);
    EXPECT_NE(Last(), 0);  // pressed: playing
    h.Touch(0, engine::TouchPhase::Ended, {540, 960});
    h.Frame();
    // Stops the click from the press, so that sound heard later must come from the release.
    for (auto* s : ECSoundManager::GetInstance()->m_sounds) s->Stop();
    h.Frame();
    EXPECT_EQ(Last(), 0);

    ui->triggerType = SoundPlayUI::PointerUp;
    h.Touch(0, engine::TouchPhase::Began, {540, 960});
    h.Frames(2);
    EXPECT_EQ(Last(), 0);  // a press alone plays nothing now
    h.Touch(0, engine::TouchPhase::Ended, {540, 960});
    h.Frames(2);
    EXPECT_NE(Last(), 0);
    // The button counted both press-and-release pairs, whichever trigger the sound component was
    // set to.
    EXPECT_EQ(clicks, 2);
}

TEST_F(SoundTest, ClipReferencesThatDoNotResolveAreLoggedAndLeaveTheFieldEmpty) {
    testing_support::LogCapture log;
    h.Write("resources/Sounds/bad.wav", "not audio");
    h.Write("resources/Prefabs/Bad.json", R"({"name":"Bad","components":[
      {"type":"SoundPlayUI","fields":{"clip":"Sounds/none"}},
      {"type":"AudioSource","fields":{"clip":"Sounds/bad","volume":2,"playOnAwake":false}},
      {"type":"CommonVoicePlay"}],
      "children":[{"name":"Up","components":[{"type":"AudioSource","fields":{"clip":"../secret"}}]},
                  {"name":"Bundle","components":[{"type":"AudioSource","fields":{"clip":{"bundle":"sfx","asset":"a.wav"}}}]}]})");
    auto tpl = engine::Resources::LoadTemplate("Prefabs/Bad");
    ASSERT_TRUE(tpl);
    auto bad = engine::Object::Instantiate(tpl.get());
    // The object is still created when its clip can't be found; the field is left null.
    EXPECT_EQ(bad->GetComponent<SoundPlayUI>()->clip, nullptr);
    auto* source = bad->GetComponent<engine::AudioSource>();
    EXPECT_EQ(source->clip(), nullptr);
    EXPECT_EQ(source->volume(), 1.0f);  // clamped by the setter
    EXPECT_TRUE(log.Contains("no AudioClip \"Sounds/none\" in the resources"));
    EXPECT_TRUE(log.Contains("not a RIFF WAVE file"));
    // A path that leads out of the resources folder is refused, and the log names it.
    EXPECT_TRUE(log.Contains("refused the path \"../secret\""));
    EXPECT_TRUE(log.Contains("sfx:a.wav"));
}

TEST_F(SoundTest, MusicVolumeKeptInPreferencesSurvivesARestart) {
    Global("music", ConstantClip("music", 44100, 0.5f));
    ASSERT_EQ(Run("PlayerPrefs.SetFloat('MUSIC_VOLUME', 0.25)"), "");
    // Saving, clearing the values in memory and loading again stands for a restart, so the volume
    // must come from the file.
    ASSERT_TRUE(engine::PlayerPrefs::Save());
    engine::PlayerPrefs::DeleteAll();
    ASSERT_TRUE(engine::PlayerPrefs::Load());  // the next run reads the file
    ASSERT_EQ(Run("ECSoundManager.GetInstance():PlayBackgroundMusic(music, false, "
                  "PlayerPrefs.GetFloat('MUSIC_VOLUME'))"),
              "");
    h.Frames(2);
    // Clip value 0.5 times the stored volume 0.25.
    EXPECT_EQ(Last(), Level(0.125f));
}

TEST_F(SoundTest, VoicePlaysAFileAndASecondVoiceStopsTheFirst) {
    h.Write("voice/a.wav", ConstantWav(4410, 0.5f));   // 0.1 s
    h.Write("voice/b.wav", ConstantWav(8820, 0.25f));  // 0.2 s
    const std::string dir = h.gameDir() + "/voice/";
    // VoiceUrl puts the file scheme in front and adds the missing ".wav". The second voice below
    // passes its name with the ending.
    EXPECT_EQ(CommonVoicePlay::VoiceUrl(dir + "a"), "file://" + dir + "a.wav");
    ASSERT_EQ(Run("calls = {} function first(x) calls[#calls + 1] = 'first ' .. x end "
                  "function second(x) calls[#calls + 1] = 'second ' .. x end"),
              "");
    // Takes the global function off the stack and keeps it in the Lua registry. PlayVoice gets the
    // number that stands for it.
    auto ref = [&](const char* fn) {
        lua_getglobal(L, fn);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    };
    testing_support::LogCapture log(true);
    CommonVoicePlay* voice = CommonVoicePlay::Instance();
    voice->PlayVoice(dir + "a", ref("first"));
    EXPECT_TRUE(log.Contains("PlayVoice: " + dir + "a"));
    EXPECT_TRUE(log.Contains("LoadAndPlayAudioClip: file://" + dir + "a.wav"));
    // Loading goes through a request and takes some frames, so the test waits for running, for 30
    // frames at most.
    ASSERT_TRUE(h.FramesUntil([&] { return voice->running; }, 30));
    h.Frames(2);
    EXPECT_EQ(Last(), Level(0.5f));
    voice->PlayVoice(dir + "b.wav", ref("second"));
    // The new request stops the first voice at once, though its own clip hasn't loaded yet.
    EXPECT_FALSE(voice->running);
    ASSERT_TRUE(h.FramesUntil([&] { return voice->running; }, 30));
    h.Frames(3);
    EXPECT_EQ(Last(), Level(0.25f));
    ASSERT_TRUE(h.FramesUntil([&] { return !voice->running; }, 30));
    h.Frames(1);
    // The replaced voice never reports back. The one that played to its end calls its function
    // with 0.
    EXPECT_EQ(Eval("table.concat(calls, ',')"), "second 0");

    // A file that is not audio plays nothing and calls nothing.
    h.Write("voice/bad.wav", "not audio");
    voice->PlayVoice(dir + "bad", ref("first"));
    // Gives the load time to finish and fail, so that the unchanged call list below means
    // something.
    h.Frames(10);
    EXPECT_FALSE(voice->running);
    EXPECT_TRUE(log.Contains("audio clip file://" + dir + "bad.wav: not a RIFF WAVE file"));
    EXPECT_EQ(Eval("table.concat(calls, ',')"), "second 0");
}

}  // namespace
