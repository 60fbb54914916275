/*
 * Checks audio playback and loading down to the sample, by running a simulated 60 fps player and
 * reading back what the mixer recorded. Clips hold one constant level, so a single output sample
 * tells which sources were mixed at that moment. The fixture's tests share the one AudioMixer
 * instance, which is installed on a player before recording starts and reset afterwards. The
 * remaining tests run a similar timeline through GameRunner into a WAV file, load clips from bytes
 * and file URLs, and resolve them from a bundle through static hooks that outlast a single test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_ref.h"
#include "engine/assets/bundle_format.h"
#include "engine/audio/audio_clip_request.h"
#include "engine/scene/resources.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/loop/player.h"
#include "engine/module/module.h"
#include "engine/registration/register_all.h"
#include "engine/runner/game_runner.h"
#include "temp_dir.h"
#include "harness/player_harness.h"
#include "log_capture.h"

namespace {

using engine::AudioClip;
using engine::AudioMixer;
using engine::AudioSource;

// A clip of `frames` frames, every sample `value`, 16-bit PCM.
std::shared_ptr<AudioClip> ConstantClip(const std::string& name, int frames, float value, int channels = 1,
                                        int rate = 44100) {
    // `value` has to stay below 1.0, because 1.0 scales to 32768, one more than int16_t holds. A
    // value of 0.25 is stored as 8192.
    std::vector<int16_t> s(size_t(frames) * channels, int16_t(std::lrint(value * 32768.0f)));
    return AudioClip::DecodeWav(name, engine::EncodeWav16(s, channels, rate));
}

// Full scale is 32767 here but 32768 in ConstantClip; rounding makes the two meet for the levels
// used. 0.25 gives 8191.75, which rounds to the stored 8192, and 0.5 gives 16383.5, which rounds
// to the even 16384.
int16_t Level(float v) { return int16_t(std::lrint(v * 32767.0f)); }

struct AudioFixture : ::testing::Test {
    testing_support::PlayerHarness h;  // 60 fps: 735 output samples a frame
    AudioMixer& mixer = AudioMixer::Instance();
    // Recording starts before the first frame, so an index into the recording equals the mixer's
    // sample position.
    AudioFixture() {
        mixer.Install(h.player());
        mixer.StartRecording();
    }
    // The mixer outlives the test while the player does not. This body runs before `h` is
    // destroyed, so the mixer is reset while its player still exists.
    ~AudioFixture() override { mixer.Reset(); }
    // The world keeps the object alive once `go` is gone, so a test can still reach it through the
    // source's gameObject().
    std::shared_ptr<AudioSource> Source(const char* name) {
        auto go = engine::GameObject::Create(name);
        auto* s = go->AddComponent<AudioSource>();
        s->playOnAwake = false;
        return engine::Share(s);
    }
    // Left channel at output sample i.
    int16_t At(size_t i) const { return mixer.recorded().at(2 * i); }
};

// The one-shot covers samples 2205 to 6615 (4410 long, six frames) and the loop runs from 5145 on,
// so both sound together for 1470 samples. A play call made between frames starts at the first
// sample of the next mixed frame.
TEST_F(AudioFixture, OneShotAndLoopMixAtTheirStartSamples) {
    auto shot = Source("shot");
    auto music = Source("music");
    music->SetClip(ConstantClip("loop", 1000, 0.125f, 2));
    music->loop = true;

    h.Frames(3);  // t = 3/60: sample 2205
    shot->PlayOneShot(ConstantClip("bang", 4410, 0.25f), 1.0f);
    EXPECT_TRUE(shot->isPlaying());
    h.Frames(4);  // t = 7/60: sample 5145
    music->Play();
    h.Frames(1);  // t = 8/60
    EXPECT_TRUE(shot->isPlaying());
    h.Frames(1);  // t = 9/60 = 6615: the one-shot's last sample is mixed
    EXPECT_FALSE(shot->isPlaying());
    h.Frames(12);  // t = 21/60

    ASSERT_EQ(mixer.recorded().size(), size_t(15435) * 2);
    // A half-open range: `to` is the first sample of the next span.
    struct Span {
        size_t from, to;
        int16_t level;
    };
    // Checking the first and last sample of each span pins every start and end to the exact
    // sample. Where both sources sound, 0.25 + 0.125 gives 0.375.
    for (const Span& s : {Span{0, 2205, 0}, Span{2205, 5145, Level(0.25f)}, Span{5145, 6615, Level(0.375f)},
                          Span{6615, 15435, Level(0.125f)}}) {
        EXPECT_EQ(At(s.from), s.level) << s.from;
        EXPECT_EQ(At(s.to - 1), s.level) << s.to - 1;
        // The mono one-shot has to reach the right channel at the same level as the left.
        EXPECT_EQ(mixer.recorded()[2 * s.from + 1], s.level) << "right channel at " << s.from;
    }
    EXPECT_TRUE(music->isPlaying());
    // The loop has run for 15435 - 5145 = 10290 samples. Ten whole passes of 1000 leave 290, so
    // time() is about 0.0066 s into the clip.
    EXPECT_FLOAT_EQ(music->time(), float((15435 - 5145) % 1000) / 44100.0f);

    // The WAV written is the recording.
    std::string error;
    const std::string path = (h.temp().path() / "out.wav").string();
    ASSERT_TRUE(mixer.WriteRecording(path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    // `{}` is the end-of-stream iterator, so the whole file is read.
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto back = AudioClip::DecodeWav("out", bytes, &error);
    ASSERT_TRUE(back) << error;
    // samples() counts per channel: 21 frames of 735, not doubled for stereo.
    EXPECT_EQ(back->samples(), 15435);
    EXPECT_EQ(back->channels(), 2);
    EXPECT_EQ(back->frequency(), 44100);
}

// The clip's rate is half the output rate, so its end after 60 frames also shows that 22050 clip
// samples are stretched over 44100 output samples.
TEST_F(AudioFixture, PlayEndsAtTheClipsLengthAndFollowsPitchDelayAndPause) {
    auto s = Source("s");
    s->SetClip(ConstantClip("c", 22050, 0.5f, 1, 22050));  // 1 s at 22.05 kHz
    s->Play();
    EXPECT_TRUE(s->isPlaying());  // from the call on
    EXPECT_FLOAT_EQ(s->clip()->length(), 1.0f);
    h.Frames(30);
    EXPECT_NEAR(s->time(), 0.5f, 1e-4);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    h.Frames(30);
    EXPECT_NEAR(s->time(), 0.5f, 1e-4);
    // position() is the index of the next sample to mix, so position() - 1 is the latest one
    // recorded.
    EXPECT_EQ(At(mixer.position() - 1), 0);
    s->UnPause();
    // The 30 frames before the pause and these 29 leave one of the clip's 60; the paused frames do
    // not count.
    h.Frames(29);
    EXPECT_TRUE(s->isPlaying());
    h.Frames(1);
    EXPECT_FALSE(s->isPlaying());
    // After the end, time() reads 0 and not the clip's length.
    EXPECT_EQ(s->time(), 0.0f);

    // Pitch 2 halves the length; a delay holds the start back.
    s->SetPitch(2);
    s->PlayDelayed(0.25f);
    // The delay of 0.25 s is 11025 samples, exactly 15 frames of 735. Sample `start` is therefore
    // the first of the 16th frame and can be read only once that frame is mixed.
    const long long start = mixer.position() + 11025;
    // A source waiting out its delay already counts as playing.
    EXPECT_TRUE(s->isPlaying());
    h.Frames(15);  // 0.25 s
    EXPECT_EQ(At(start - 1), 0);
    h.Frames(1);
    EXPECT_EQ(At(start), Level(0.5f));
    // 16 + 28 = 44 frames are 0.733 s, still short of the end; the 45th reaches 0.75 s.
    h.Frames(28);
    EXPECT_TRUE(s->isPlaying());
    h.Frames(1);  // 0.25 + 0.5 s
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioFixture, VolumeIsClampedAndMuteKeepsTimeRunning) {
    auto s = Source("s");
    s->SetVolume(7);
    EXPECT_EQ(s->volume(), 1.0f);
    s->SetVolume(-1);
    EXPECT_EQ(s->volume(), 0.0f);
    // NaN compares false with both bounds, so a plain clamp could let it through; the volume has
    // to stay a number.
    s->SetVolume(std::nanf(""));
    EXPECT_EQ(s->volume(), 0.0f);
    s->SetVolume(0.5f);
    s->SetClip(ConstantClip("c", 44100, 0.5f));
    s->mute = true;
    s->Play();
    h.Frames(6);
    EXPECT_EQ(At(mixer.position() - 1), 0);
    // Six muted frames still advance the clip by 6 / 60 = 0.1 s.
    EXPECT_NEAR(s->time(), 0.1f, 1e-4);
    s->mute = false;
    h.Frames(1);
    // Clip level 0.5 times volume 0.5.
    EXPECT_EQ(At(mixer.position() - 1), Level(0.25f));
    // Deactivating the object stops the source.
    s->gameObject()->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    testing_support::LogCapture log(true);
    // On an inactive object Play is refused with a message, and the source stays stopped.
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
}

TEST(AudioClipLoad, BadFilesGiveAnErrorNamingTheClip) {
    ASSERT_TRUE(engine::InstallAudioDecoders());
    std::vector<int16_t> s(100, 1000);
    std::string wav = engine::EncodeWav16(s, 1, 8000);
    // The intact WAV has to load first, so that the failures below come from the damaged bytes and
    // not from absent decoders.
    ASSERT_TRUE(engine::LoadAudioClip("ok.wav", wav));
    testing_support::LogCapture log(true);
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // The first case loses 10 of its 200 sample bytes, so the data chunk's declared size runs past
    // the end of the input. The third has the marker that opens an Ogg page, followed by junk.
    for (const Case& c : {Case{"cut.wav", wav.substr(0, wav.size() - 10), "truncated WAV chunk"},
                          Case{"text.wav", "hello", "not a RIFF WAVE file"},
                          Case{"bad.ogg", std::string("OggS") + std::string(60, 'x'), "cannot decode audio"}}) {
        EXPECT_FALSE(engine::LoadAudioClip(c.name, c.bytes)) << c.name;
        EXPECT_TRUE(log.Contains(std::string("audio clip ") + c.name + ": " + c.why)) << log.All();
    }
}

}  // namespace

namespace {

// `ecshell run --audio-out`: a one-shot at frame 3 and a looping source at frame 7 of a 60 fps run
// of 21 frames, written as a WAV on the frame clock.
TEST(AudioOut, RunWritesTheMixOnTheFrameClock) {
    testing_support::TempDir dir;
    dir.Write("game/scenes/Empty.json", R"({"objects": []})");
    // The sounds a script would play, from a module after the engine's own (audio among them).
    struct Sounds final : engine::Module {
        std::string_view Name() const override { return "sounds"; }
        void InstallSystems(engine::Player& player) override {
            player.AddSystem(engine::FramePhase::Update, [] {
                // The callback captures nothing, so statics carry the two sources from frame 1 to
                // the frames that play them.
                static std::shared_ptr<AudioSource> shot, music;
                if (engine::Time::frameCount() == 1) {
                    auto go = engine::GameObject::Create("sounds");
                    shot = engine::Share(go->AddComponent<AudioSource>());
                    music = engine::Share(go->AddComponent<AudioSource>());
                    music->SetClip(ConstantClip("loop", 1000, 0.125f));
                    music->loop = true;
                }
                if (engine::Time::frameCount() == 3) shot->PlayOneShot(ConstantClip("bang", 4410, 0.25f));
                if (engine::Time::frameCount() == 7) music->Play();
            });
        }
    };
    engine::ModuleList modules;
    engine::AddEngineModules(modules);
    modules.Add<Sounds>();
    engine::RunConfig config;
    config.gameDir = (dir / "game").string();
    config.dataDir = (dir / "data").string();
    config.firstScene = "Empty";
    // 21 frames at 60 fps are 21 * 735 = 15435 samples, which fixes the length of the file.
    config.frames = 21;
    config.fps = 60;
    config.audioOut = (dir / "out.wav").string();
    std::string error;
    ASSERT_EQ(engine::GameRunner::Run(config, modules, &error), 0) << error;

    auto out = AudioClip::DecodeWav("out", testing_support::TempDir::Read(dir / "out.wav"), &error);
    ASSERT_TRUE(out) << error;
    EXPECT_EQ(out->channels(), 2);
    const auto& s = out->floatSamples();
    const long long frame = 735;  // samples a frame; frame n runs at time n / 60
    ASSERT_EQ(out->samples(), 21 * frame);
    // Turns a float sample back into its 16-bit level; 2 * i picks the left channel.
    auto at = [&](long long i) { return int16_t(std::lrint(s.at(size_t(2 * i)) * 32768.0f)); };
    EXPECT_EQ(at(3 * frame - 1), 0);
    EXPECT_EQ(at(3 * frame), Level(0.25f));  // the one-shot: from frame 3's time
    EXPECT_EQ(at(7 * frame - 1), Level(0.25f));
    EXPECT_EQ(at(7 * frame), Level(0.375f));  // the loop joins at frame 7's time
    // 3 * 735 + 4410 = 6615 is the first sample without the one-shot, so the sample before it
    // still carries both sounds.
    EXPECT_EQ(at(3 * frame + 4410 - 1), Level(0.375f));
    EXPECT_EQ(at(3 * frame + 4410), Level(0.125f));  // the one-shot's end
    EXPECT_EQ(at(21 * frame - 1), Level(0.125f));
}

}  // namespace

namespace {

// A missing file gives an empty string and no error, which is why the caller checks the size.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A real OGG Vorbis file (0.25 s of a 440 Hz tone, mono, 22 050 Hz, made with libvorbisenc) and a
// WAV, loaded at run time from file:// URLs: small files decode at once, larger ones on the worker;
// truncated or missing files end the request with an error and no clip.
TEST(AudioClipRequest, FileUrlsLoadWavAndOggInTheBackground) {
    testing_support::PlayerHarness h;
    ASSERT_TRUE(engine::InstallAudioDecoders());
    // ECS_SOURCE_DIR has to be set in the environment to the root of the source tree.
    const std::string ogg = std::string(std::getenv("ECS_SOURCE_DIR")) + "/tests/engine/audio/data/tone.ogg";
    const std::string bytes = ReadBytes(ogg);
    ASSERT_GT(bytes.size(), 1000u);
    // Interleaved for two channels, these 22050 values make 11025 samples, 0.25 s at 44100 Hz.
    std::vector<int16_t> s(22050, 1000);
    h.Write("voice/a.wav", engine::EncodeWav16(s, 2, 44100));
    h.Write("voice/cut.ogg", bytes.substr(0, bytes.size() / 3));
    const std::string dir = h.gameDir() + "/voice/";

    // 1 MiB is well above the WAV's 44 KB, so that file decodes at once in the first pass; a limit
    // of 0 sends it to the worker in the second. Both paths must give the same results.
    for (size_t limit : {size_t(1) << 20, size_t(0)}) {
        engine::AudioClipRequest::SetSynchronousDecodeLimit(limit);
        auto tone = engine::AudioClipRequest::Load("file://" + ogg);
        // The query part must neither hinder finding the file nor end up in the clip's name.
        auto wav = engine::AudioClipRequest::Load("file://" + dir + "a.wav?v=1");
        int completed = 0;
        // Counts a call only if a clip has arrived, so the 1 expected below means exactly one
        // successful completion.
        tone->OnCompleted([&](engine::AudioClipRequest& r) { completed += r.clip() ? 1 : 0; });
        // Even under the high limit a request is not done when Load returns; it completes while
        // frames run.
        EXPECT_FALSE(tone->IsDone());
        ASSERT_TRUE(h.FramesUntil([&] { return tone->IsDone() && wav->IsDone(); }, 600));
        EXPECT_EQ(completed, 1);
        ASSERT_TRUE(tone->clip()) << tone->error();
        EXPECT_EQ(tone->clip()->name(), "tone");
        EXPECT_NEAR(tone->clip()->length(), 0.25f, 0.01f);
        ASSERT_TRUE(wav->clip()) << wav->error();
        EXPECT_EQ(wav->clip()->name(), "a");
        EXPECT_EQ(wav->clip()->channels(), 2);
        EXPECT_EQ(wav->clip()->samples(), 11025);
        // The decoded tone plays: it is not silence.
        float peak = 0;
        for (float v : tone->clip()->floatSamples()) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.3f);
    }
    testing_support::LogCapture log(true);
    // The limit is still 0 from the last pass, so this failure has to come back from the worker.
    auto cut = engine::AudioClipRequest::Load("file://" + dir + "cut.ogg");
    auto none = engine::AudioClipRequest::Load("file://" + dir + "none.wav");
    ASSERT_TRUE(h.FramesUntil([&] { return cut->IsDone() && none->IsDone(); }, 600));
    EXPECT_EQ(cut->clip(), nullptr);
    EXPECT_EQ(none->clip(), nullptr);
    EXPECT_FALSE(none->error().empty());
    EXPECT_TRUE(log.Contains("audio clip file://" + dir + "cut.ogg: ")) << log.All();
    EXPECT_EQ(engine::AudioClipRequest::pending(), 0);
    // The limit is static and would otherwise stay 0 for tests that run later in this process.
    engine::AudioClipRequest::SetSynchronousDecodeLimit(256 * 1024);
}

}  // namespace

namespace {

// A scene field naming an asset of a bundle gets it through the bundle resolver; the same
// reference again gets the same clip, and a template written back keeps the reference.
TEST(AssetReference, BundleAssetsReachSceneFields) {
    testing_support::PlayerHarness h;
    std::vector<int16_t> s(441, 1000);
    engine::bundle_format::BundleWriter w;
    ASSERT_TRUE(w.Add("Assets/Audio/click.wav", engine::AssetKind::AudioClip, engine::EncodeWav16(s, 1, 44100)));
    std::string error;
    auto bundle = engine::AssetBundle::LoadFromMemory(w.Build(), "sfx", &error);
    ASSERT_TRUE(bundle) << error;
    int asked = 0;
    // The resolver refers to the local `bundle`, so it is removed at the end of the test, before
    // that variable goes away.
    engine::AssetRefs::SetBundleResolver([&](const std::string& b, const std::string& a, engine::AssetKind kind) {
        ++asked;
        return b == "sfx" ? bundle->LoadAsset(a, kind) : nullptr;
    });
    // A and B name the same asset; C names a bundle that the resolver answers with null.
    h.Write("resources/Prefabs/Sfx.json", R"({"name":"Sfx","children":[
      {"name":"A","components":[{"type":"AudioSource","fields":{"clip":{"bundle":"sfx","asset":"Assets/Audio/click.wav"},"playOnAwake":false}}]},
      {"name":"B","components":[{"type":"AudioSource","fields":{"clip":{"bundle":"sfx","asset":"Assets/Audio/click.wav"},"playOnAwake":false}}]},
      {"name":"C","components":[{"type":"AudioSource","fields":{"clip":{"bundle":"other","asset":"x.wav"},"playOnAwake":false}}]}]})");
    testing_support::LogCapture log;
    auto tpl = engine::Resources::LoadTemplate("Prefabs/Sfx");
    ASSERT_TRUE(tpl);
    auto go = engine::Object::Instantiate(tpl.get());
    auto clipOf = [&](const char* child) {
        return go->transform()->Find(child)->gameObject()->GetComponent<AudioSource>()->clip();
    };
    ASSERT_TRUE(clipOf("A"));
    EXPECT_EQ(clipOf("A")->samples(), 441);
    // The same pointer, not merely equal samples: both fields share one clip.
    EXPECT_EQ(clipOf("A"), clipOf("B"));
    EXPECT_EQ(clipOf("C"), nullptr);
    EXPECT_TRUE(log.Contains("no AudioClip other:x.wav in the loaded bundles")) << log.All();
    // Written back, a field names its reference again.
    const engine::AssetRef* ref = engine::AssetRefs::RefOf(clipOf("A").get());
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Describe(), "sfx:Assets/Audio/click.wav");
    engine::AssetRefs::SetBundleResolver(nullptr);
}

}  // namespace
