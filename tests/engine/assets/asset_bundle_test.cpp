/*
 * Builds bundles in memory with BundleWriter, opens them from memory, from a file or
 * asynchronously, and checks what loading returns or logs. Opening checks the header and index; an
 * asset's own data is checked and decoded when that asset is loaded, so damage shows up at one
 * stage or the other. Several tests start from AllKindsBundle and then cut or alter its bytes.
 * Asynchronous loads finish inside AsyncOperations::Poll, called directly or by a Player it is
 * attached to. The log counters, the atlas manager and the open file limit are shared by the whole
 * process, so tests measure differences or put the state back.
 */
#include "engine/assets/asset_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/log/log.h"
#include "log_capture.h"
#include "temp_dir.h"

using namespace engine;
namespace bf = engine::bundle_format;

namespace {

// Four bytes, lowest first: 1000 (0x3E8) becomes E8 03 00 00.
std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}
// The brace form makes a string of exactly two chars, so zero bytes are kept: 16 becomes 10 00.
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

std::string Png(int w, int h, Color c) {
    Texture2D t("t", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.SetPixel(x, y, c);
    return t.EncodeToPNG();
}

// Builds a silent 16-bit PCM file by hand. Wav(2, 8000, 4000) holds 4000 * 2 * 2 = 16000 bytes of
// samples, half a second of sound.
std::string Wav(int channels, int rate, int frames) {
    std::string pcm(size_t(frames * channels * 2), '\0');
    // The format block is 16 bytes: PCM, channels, rate, bytes per second, bytes per frame, bits
    // per sample. For 2 channels at 8000 Hz that is 32000 bytes per second and 4 per frame.
    std::string fmt = U16(1) + U16(uint16_t(channels)) + U32(uint32_t(rate)) + U32(uint32_t(rate * channels * 2)) +
                      U16(uint16_t(channels * 2)) + U16(16);
    std::string body = "WAVE" + std::string("fmt ") + U32(16) + fmt + "data" + U32(uint32_t(pcm.size())) + pcm;
    // The RIFF size counts what follows it, not the 8 bytes of its own header: 36 + 16000 = 16036
    // for the clip above.
    return "RIFF" + U32(uint32_t(body.size())) + body;
}

// An atlas is stored as the JSON length, the JSON, then the PNG; the length is what tells where
// the image starts. The two 4x4 sprites lie side by side and fill the 8x4 image.
std::string AtlasData() {
    std::string json = R"({"tag":"icons","sprites":[{"name":"a","rect":[0,0,4,4]},{"name":"b","rect":[4,0,4,4],"pivot":[0,1]}]})";
    return U32(uint32_t(json.size())) + json + Png(8, 4, {1, 0, 0, 1});
}

// Turns a rectangle into a vector, which EXPECT_EQ can compare and print.
std::vector<float> R(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Counts the errors logged since it was constructed, because the log's own count keeps running
// across tests. Declare it right before the code being measured.
struct ErrorCounter {
    long before = Log::Count(LogType::Error);
    long Added() const { return Log::Count(LogType::Error) - before; }
};

// Returns the bytes of a bundle with ten assets, each of a different kind. The sprite and the
// material both name icon.png, so loading them also tests references inside a bundle. Adding or
// removing an asset changes the count expected in the round trip test.
std::string AllKindsBundle() {
    bf::BundleWriter w;
    // Starts with a UTF-8 byte order mark, which must survive storing and loading.
    EXPECT_TRUE(w.Add("Assets/Lua/main.txt", AssetKind::TextAsset, "\xEF\xBB\xBFprint('hi')"));
    EXPECT_TRUE(w.Add("Assets/Arts/ui/icon.png", AssetKind::Texture2D, Png(2, 3, {0, 1, 0, 1})));
    // The rectangle ends exactly at the top of the 2x3 texture (1 + 2 = 3), so it is still in
    // range.
    EXPECT_TRUE(w.Add("Assets/Arts/ui/part.sprite", AssetKind::Sprite,
                      R"({"texture":"Assets/Arts/ui/icon.png","rect":[0,1,2,2],"pivot":[0.5,0],"pixelsPerUnit":50})"));
    EXPECT_TRUE(w.Add("Assets/Arts/textures/icons/icons.spriteatlas", AssetKind::SpriteAtlas, AtlasData()));
    EXPECT_TRUE(w.Add("Assets/Prefabs/panel.prefab", AssetKind::ObjectTemplate, R"({"name":"panel","children":[{"name":"label"}]})"));
    EXPECT_TRUE(w.Add("Assets/Audio/click.wav", AssetKind::AudioClip, Wav(2, 8000, 4000)));
    EXPECT_TRUE(w.Add("Assets/Anim/hero.controller", AssetKind::AnimatorController,
                      R"({"states":[{"name":"idle","clip":"idle","length":1.5,"loop":true},{"name":"run"}],"parameters":[{"name":"speed","type":"Float","default":2}]})"));
    EXPECT_TRUE(w.Add("Assets/Spine/hero.skel", AssetKind::SkeletonData,
                      R"({"skins":["default","gold"],"slots":[{"name":"body"}],"animations":[{"name":"walk","duration":0.75}]})"));
    EXPECT_TRUE(w.Add("Assets/Materials/glow.mat", AssetKind::Material,
                      R"({"shader":"Unlit","floats":{"_Power":2.5},"colors":{"_Color":[1,0.5,0]},"textures":{"_MainTex":"Assets/Arts/ui/icon.png"}})"));
    // Bundle a names only b.hd as a direct dependency and reaches c through the full list, so the
    // two queries must give different answers.
    EXPECT_TRUE(w.Add("AssetBundleManifest", AssetKind::AssetBundleManifest,
                      R"({"bundles":[{"name":"a","dependencies":["b.hd"],"allDependencies":["b.hd","c"]},{"name":"b.hd","variant":"hd","allDependencies":["c"]},{"name":"c"}]})"));
    // A second asset under the same name is refused, and the first one keeps its data.
    EXPECT_FALSE(w.Add("Assets/Lua/main.txt", AssetKind::TextAsset, "again"));
    return w.Build();
}

TEST(AssetBundle, EveryKindRoundTripsThroughAFile) {
    testing_support::TempDir dir;
    auto path = dir.Write("ui/common", AllKindsBundle());
    auto b = AssetBundle::LoadFromFile(path.string());
    ASSERT_TRUE(b);
    // The bundle takes its name from the last part of the path, without the folder.
    EXPECT_EQ(b->name(), "common");
    EXPECT_EQ(b->GetAllAssetNames().size(), 10u);

    auto text = b->LoadAsset<TextAsset>("Assets/Lua/main.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "\xEF\xBB\xBFprint('hi')");
    // An asset's name drops both the folders and the file ending.
    EXPECT_EQ(text->name(), "main");

    auto tex = b->LoadAsset<Texture2D>("Assets/Arts/ui/icon.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 3);
    // The far corner of a 2x3 image, so a wrong size or row stride would show here.
    EXPECT_EQ(tex->GetPixel(1, 2), (Color{0, 1, 0, 1}));
    // The same pointer comes back because tex still holds the asset.
    EXPECT_EQ(b->LoadAsset("Assets/Arts/ui/icon.png"), tex);  // shared while alive

    auto whole = b->LoadAsset<Sprite>("Assets/Arts/ui/icon.png");  // a texture loaded as a sprite
    ASSERT_TRUE(whole);
    // A sprite made straight from a texture covers all of it.
    EXPECT_EQ(R(whole->rect()), (std::vector<float>{0, 0, 2, 3}));
    auto part = b->LoadAsset<Sprite>("Assets/Arts/ui/part.sprite");
    ASSERT_TRUE(part);
    EXPECT_EQ(R(part->rect()), (std::vector<float>{0, 1, 2, 2}));
    // The sprite refers to the texture already loaded, not to a second copy of it.
    EXPECT_EQ(part->texture(), tex);
    EXPECT_EQ(part->pixelsPerUnit(), 50.0f);

    auto atlas = b->LoadAsset<SpriteAtlas>("Assets/Arts/textures/icons/icons.spriteatlas");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->tag(), "icons");
    EXPECT_EQ(atlas->spriteCount(), 2);
    // Lookup ignores a trailing (Clone), so the name of a copied sprite still finds the original.
    ASSERT_TRUE(atlas->GetSprite("b(Clone)"));
    EXPECT_EQ(R(atlas->GetSprite("b")->rect()), (std::vector<float>{4, 0, 4, 4}));
    EXPECT_EQ(atlas->GetSprite("b")->texture()->width(), 8);
    EXPECT_FALSE(atlas->GetSprite("zzz"));

    auto tpl = b->LoadAsset<GameObject>("Assets/Prefabs/panel.prefab");
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl->name(), "panel");
    EXPECT_TRUE(tpl->isAsset());
    EXPECT_EQ(tpl->transform()->children().size(), 1u);

    auto clip = b->LoadAsset<AudioClip>("Assets/Audio/click.wav");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 8000);
    // Samples are counted per channel: 4000, not 8000 for the two channels together.
    EXPECT_EQ(clip->samples(), 4000);
    // 4000 samples at 8000 per second.
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);

    auto ctrl = b->LoadAsset<AnimatorController>("Assets/Anim/hero.controller");
    ASSERT_TRUE(ctrl);
    // The JSON names no default state, so the first one listed is used.
    EXPECT_EQ(ctrl->defaultState, "idle");
    ASSERT_TRUE(ctrl->FindState("idle"));
    EXPECT_TRUE(ctrl->FindState("idle")->loop);
    EXPECT_EQ(ctrl->parameters.at(0).defaultValue, 2.0f);

    auto skel = b->LoadAsset<SkeletonData>("Assets/Spine/hero.skel");
    ASSERT_TRUE(skel);
    EXPECT_EQ(skel->skins, (std::vector<std::string>{"default", "gold"}));
    EXPECT_EQ(skel->slots, (std::vector<std::string>{"body"}));
    EXPECT_EQ(skel->FindAnimation("walk")->duration, 0.75f);

    auto mat = b->LoadAsset<Material>("Assets/Materials/glow.mat");
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->shader, "Unlit");
    EXPECT_EQ(mat->floats.at("_Power"), 2.5f);
    // The colour was stored with three numbers; the missing alpha becomes 1.
    EXPECT_EQ(mat->colors.at("_Color"), (Color{1, 0.5f, 0, 1}));
    // The texture is resolved to the shared object, not kept as a path.
    EXPECT_EQ(mat->textures.at("_MainTex"), tex);

    auto manifest = b->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"a", "b.hd", "c"}));
    EXPECT_EQ(manifest->GetAllDependencies("a"), (std::vector<std::string>{"b.hd", "c"}));
    EXPECT_EQ(manifest->GetDirectDependencies("a"), (std::vector<std::string>{"b.hd"}));
    // An unknown bundle name gives an empty list, so callers need no check beforehand.
    EXPECT_TRUE(manifest->GetAllDependencies("nope").empty());
    EXPECT_EQ(manifest->GetAllAssetBundlesWithVariant(), (std::vector<std::string>{"b.hd"}));
}

TEST(AssetBundle, NameLookupAndKindMismatch) {
    auto b = AssetBundle::LoadFromMemory(AllKindsBundle(), "mem");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name(), "mem");
    EXPECT_TRUE(b->Contains("assets/lua/MAIN.txt"));   // ignoring case
    EXPECT_TRUE(b->Contains("icon"));                  // short name
    EXPECT_TRUE(b->Contains("icon.png"));
    EXPECT_FALSE(b->Contains("Assets/Lua/other.txt"));
    // Asking for a kind the stored asset cannot give returns nothing instead of an object of
    // another kind.
    EXPECT_FALSE(b->LoadAsset("Assets/Lua/main.txt", AssetKind::Texture2D));  // stored as a text
    EXPECT_FALSE(b->LoadAsset("Assets/Lua/missing.txt"));
    EXPECT_EQ(b->GetAssetKind("Assets/Audio/click.wav"), AssetKind::AudioClip);
    // The bundle object outlives Unload, but later loads from it return nothing.
    b->Unload();
    EXPECT_FALSE(b->LoadAsset("Assets/Lua/main.txt"));
}

// The two writers get the same assets in opposite order, so the output must not depend on the
// order of the Add calls.
TEST(AssetBundle, SameInputGivesSameBytes) {
    bf::BundleWriter a, b;
    a.Add("x", AssetKind::TextAsset, "1");
    a.Add("y", AssetKind::TextAsset, "2");
    b.Add("y", AssetKind::TextAsset, "2");
    b.Add("x", AssetKind::TextAsset, "1");
    EXPECT_EQ(a.Build(), b.Build());
}

TEST(AssetBundle, DamagedOrTruncatedBundlesGiveNoBundleAndAnError) {
    const std::string good = AllKindsBundle();
    std::string badCrc = good;
    // The index starts at byte 24, so byte 30 is part of its first entry. One changed bit is
    // enough to break the checksum.
    badCrc[30] ^= 0x40;  // inside the index
    std::string badMagic = good;
    badMagic[0] = 'X';
    // Each case stops opening at a different check. Twenty bytes end inside the 24-byte header;
    // sixty hold the header but only the start of the index; ten bytes off the end leave the index
    // whole and the data short.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"header only", good.substr(0, 20)},
        {"index cut", good.substr(0, 60)},
        {"data cut", good.substr(0, good.size() - 10)},
        {"bad magic", badMagic},
        {"index checksum", badCrc},
        {"text", "hello, this is not a bundle at all......"},
    };
    for (const auto& [what, bytes] : cases) {
        // A fresh counter for each case, so that every refusal must log exactly one error, neither
        // none nor several.
        ErrorCounter errors;
        std::string why;
        EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes, "x", &why)) << what;
        // The caller gets the reason as well as the log entry.
        EXPECT_FALSE(why.empty()) << what;
        EXPECT_EQ(errors.Added(), 1) << what;
    }
    ErrorCounter errors;
    EXPECT_FALSE(AssetBundle::LoadFromFile("/nonexistent/bundle"));
    EXPECT_EQ(errors.Added(), 1);
}

TEST(AssetBundle, DamagedAssetDataGivesNoAsset) {
    std::string bytes = AllKindsBundle();
    auto ok = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(ok);
    // Flip the last byte: the last asset by name order ("Assets/Spine/hero.skel"... whichever) is damaged.
    bytes.back() ^= 0x01;
    // Opening still succeeds, because the checksum of an asset's data is compared only when the
    // asset is loaded.
    auto b = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(b);  // the index is intact
    int failed = 0;
    ErrorCounter errors;
    for (const auto& name : b->GetAllAssetNames())
        if (!b->LoadAsset(name)) ++failed;
    // Damage stays with the asset that owns the byte; the other nine still load.
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(errors.Added(), 1);

    // Undecodable data with a correct checksum.
    bf::BundleWriter w;
    w.Add("a.png", AssetKind::Texture2D, "not a png");
    w.Add("b.wav", AssetKind::AudioClip, "RIFF....WAVEdata");
    // The length claims 1000 bytes of JSON where two follow, so the decoder must compare it with
    // the data it has.
    w.Add("c.spriteatlas", AssetKind::SpriteAtlas, U32(1000) + "{}");
    w.Add("d.mat", AssetKind::Material, "{not json");
    auto bad = AssetBundle::LoadFromMemory(w.Build());
    ASSERT_TRUE(bad);
    for (const auto& name : bad->GetAllAssetNames()) EXPECT_FALSE(bad->LoadAsset(name)) << name;
}

TEST(AssetBundle, OpeningFromFileReadsOnlyTheIndexAndTheAskedAsset) {
    testing_support::TempDir dir;
    bf::BundleWriter w;
    // 1000 texts of 4096 bytes make about 4 MB of data, far above the 64 KiB allowed for opening.
    // The letter changes with the index, so text read from a neighbour's place would be noticed.
    for (int i = 0; i < 1000; ++i) w.Add("Assets/Data/t" + std::to_string(i) + ".csv", AssetKind::TextAsset, std::string(4096, char('a' + i % 26)));
    auto path = dir.Write("big", w.Build());
    auto b = AssetBundle::LoadFromFile(path.string());
    ASSERT_TRUE(b);
    uint64_t afterOpen = b->bytesRead();
    EXPECT_LT(afterOpen, 64u * 1024);
    auto t = b->LoadAsset<TextAsset>("Assets/Data/t517.csv");
    ASSERT_TRUE(t);
    // 517 % 26 is 23, so the text is all x.
    EXPECT_EQ(t->bytes(), std::string(4096, char('a' + 517 % 26)));
    // The load adds exactly the size of the one asset: no neighbours, no second read of the index.
    EXPECT_EQ(b->bytesRead(), afterOpen + 4096);
}

TEST(AssetBundle, AsyncLoadsCompleteOnALaterPoll) {
    testing_support::TempDir dir;
    auto path = dir.Write("b", AllKindsBundle());
    auto create = AssetBundle::LoadFromFileAsync(path.string());
    auto missing = AssetBundle::LoadFromFileAsync((dir / "missing").string());
    auto fromMemory = AssetBundle::LoadFromMemoryAsync("garbage", "g");
    // Nothing completes inside the call that starts it, so there is always time to attach a
    // callback.
    EXPECT_FALSE(create->IsDone());
    bool notified = false;
    create->OnCompleted([&] { notified = true; });
    // One poll finishes all three requests, the failing ones too.
    AsyncOperations::Poll();
    ASSERT_TRUE(create->IsDone());
    EXPECT_TRUE(notified);
    ASSERT_TRUE(create->assetBundle());
    EXPECT_TRUE(missing->IsDone());
    // A failed request is still done, with no bundle, so callers must test the bundle and not just
    // IsDone.
    EXPECT_FALSE(missing->assetBundle());
    EXPECT_TRUE(fromMemory->IsDone());
    EXPECT_FALSE(fromMemory->assetBundle());

    auto load = create->assetBundle()->LoadAssetAsync("Assets/Audio/click.wav");
    auto sprite = create->assetBundle()->LoadAssetAsync("Assets/Arts/ui/icon.png", AssetKind::Sprite);
    std::shared_ptr<AssetBundleRequest> chained;
    // Starts a new load from inside a completion callback, while the poll is still going through
    // its requests.
    load->OnCompleted([&] { chained = create->assetBundle()->LoadAssetAsync("Assets/Lua/main.txt"); });
    EXPECT_FALSE(load->IsDone());
    AsyncOperations::Poll();
    ASSERT_TRUE(load->IsDone());
    EXPECT_EQ(KindOf(load->asset()), AssetKind::AudioClip);
    EXPECT_EQ(KindOf(sprite->asset()), AssetKind::Sprite);
    ASSERT_TRUE(chained);
    EXPECT_FALSE(chained->IsDone());  // queued during the poll: done in the next one
    // The two finished loads have left the queue and only the chained one remains.
    EXPECT_EQ(AsyncOperations::Pending(), 1u);
    AsyncOperations::Poll();
    EXPECT_TRUE(chained->IsDone());
}

TEST(SpriteAtlasManager, RequestReachesHandlersAndRegistersTheAtlas) {
    // Handlers and registered atlases are static, so they are cleared before and after. The
    // handler below also refers to locals of this test.
    SpriteAtlasManager::ResetForTests();
    std::string askedTag;
    SpriteAtlasManager::Provide held;
    int id = SpriteAtlasManager::AddAtlasRequested([&](const std::string& tag, SpriteAtlasManager::Provide p) {
        askedTag = tag;
        // The handler keeps the reply function and answers later, as one that must first load a
        // bundle would.
        held = std::move(p);
    });
    std::shared_ptr<SpriteAtlas> got;
    // The result is the number of handlers asked: 1 here, and 0 below once the handler is removed.
    EXPECT_EQ(SpriteAtlasManager::RequestAtlas("icons", [&](std::shared_ptr<SpriteAtlas> a) { got = a; }), 1);
    EXPECT_EQ(askedTag, "icons");
    auto atlas = std::make_shared<SpriteAtlas>("icons", "icons", std::vector<std::shared_ptr<Sprite>>{});
    // One call to the reply both hands the atlas to whoever asked and registers it under its tag.
    held(atlas);
    EXPECT_EQ(got, atlas);
    EXPECT_EQ(SpriteAtlasManager::GetRegistered("icons"), atlas);
    SpriteAtlasManager::RemoveAtlasRequested(id);
    EXPECT_EQ(SpriteAtlasManager::RequestAtlas("icons", nullptr), 0);
    SpriteAtlasManager::ResetForTests();
}

}  // namespace

#include "engine/core/routine.h"
#include "engine/loop/player.h"

namespace {

TEST(AssetBundle, AwaitedFromARoutineOnThePlayerFrameByFrame) {
    testing_support::TempDir dir;
    auto path = dir.Write("b", AllKindsBundle());
    Player player(std::make_shared<ManualClock>(1.0));
    // From here the player's frames do the polling; without this the awaited loads would never
    // finish.
    AsyncOperations::AttachTo(player);
    std::vector<int> frames;
    std::shared_ptr<AudioClip> clip;
    // The coroutine reads its captures through this lambda object, not through copies of its own,
    // so the lambda must stay alive until the routine is done.
    auto routine = [&]() -> Routine {
        auto create = co_await AssetBundle::LoadFromFileAsync(path.string());
        // The bundle arrives in the first frame, when framesRun is still 0. The asset is asked for
        // during that frame, so it arrives in the next one, when framesRun is 1.
        frames.push_back(player.framesRun());
        auto load = co_await create->assetBundle()->LoadAssetAsync("Assets/Audio/click.wav");
        frames.push_back(player.framesRun());
        clip = AssetCast<AudioClip>(load->asset());
    };
    auto h = Routines::Start(routine());
    // Limited to five frames, so a load that never completes fails the test instead of hanging it.
    for (int i = 0; i < 5 && !h->IsDone(); ++i) player.Frame();
    ASSERT_TRUE(h->IsDone());
    ASSERT_TRUE(clip);
    // Each load completes in the Poll phase of the frame after it was asked for.
    EXPECT_EQ(frames, (std::vector<int>{0, 1}));
    Routines::Clear();
}

}  // namespace

#include <random>

namespace {

// Random damage anywhere in a bundle: opening and loading every asset never crash; each either
// works or logs an error.
TEST(AssetBundle, RandomDamageNeverCrashes) {
    const std::string good = AllKindsBundle();
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    Log::SetConsole(false);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        // One to four bytes are overwritten, and about one round in four also cuts the bundle to a
        // random shorter length, possibly zero.
        int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = char(rng());
        if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
        auto b = AssetBundle::LoadFromMemory(bytes, "fuzz");
        // A refused bundle is a valid outcome; only those that open go on to the loads.
        if (!b) continue;
        ++opened;
        // Each name is loaded as its own kind, as a sprite and as a text, so mismatched requests
        // meet damaged data too.
        for (const auto& name : b->GetAllAssetNames())
            for (AssetKind k : {AssetKind::Any, AssetKind::Sprite, AssetKind::TextAsset}) b->LoadAsset(name, k);
    }
    Log::SetConsole(true);
    EXPECT_GT(opened, 0);  // flips in asset data leave the index intact
}

}  // namespace

namespace {

// Well-formed bundles (checksums right) whose assets hold JSON of the wrong shape: each load gives
// an asset or none, never an exception.
TEST(AssetBundle, WrongShapedAssetDataNeverThrows) {
    // Every string here parses as JSON; what is wrong is the type or range of the values. For
    // example, 1e40 fits a double but not a float.
    const std::vector<std::string> shapes = {
        "[]", "1", "\"x\"", "null", "{}",
        R"({"name":5,"children":5,"components":"x","active":"yes","transform":[1]})",
        R"({"name":"a","children":[1,"b",null,{"name":[]}],"components":[{"type":3},5]})",
        R"({"objects":{}})", R"({"objects":[1]})",
        R"({"texture":5,"rect":"x","pivot":{}})",
        R"({"texture":"Assets/t.png","rect":[0,0,1e40,1],"pixelsPerUnit":"x"})",
        R"({"states":5,"parameters":[1,{"name":3,"default":"x"}],"defaultState":[]})",
        R"({"states":[{"name":"a","loop":"yes","length":"x"}]})",
        R"({"skins":[1,{"name":2}],"slots":{},"animations":[{"duration":"x"},3]})",
        R"({"floats":{"a":"x"},"colors":{"c":[1,"x",2],"d":5},"textures":{"t":5,"u":"nope"}})",
        R"({"bundles":[{"name":"a","dependencies":[1,null],"allDependencies":{}}]})",
        R"({"bundles":[5]})", R"({"bundles":{"name":"a"}})",
    };
    // The kinds whose data is JSON alone. Atlases need a length and an image around it, so they
    // are added separately below.
    const AssetKind kinds[] = {AssetKind::Sprite, AssetKind::ObjectTemplate, AssetKind::AnimatorController,
                               AssetKind::SkeletonData, AssetKind::Material, AssetKind::AssetBundleManifest};
    Log::SetConsole(false);
    bf::BundleWriter w;
    // One shape names this texture, so its decoder gets past the reference and reaches the bad
    // rectangle.
    w.Add("Assets/t.png", AssetKind::Texture2D, Png(2, 2, {1, 1, 1, 1}));
    int n = 0;
    // The running number keeps names unique, since the writer refuses duplicates. 6 kinds times 18
    // shapes take numbers 0 to 107, and the atlases continue from 108.
    for (AssetKind k : kinds)
        for (const auto& s : shapes) w.Add("Assets/a" + std::to_string(n++), k, s);
    for (const auto& s : shapes) {
        // The length and the image are right, so only the JSON can be at fault.
        w.Add("Assets/atlas" + std::to_string(n++), AssetKind::SpriteAtlas, U32(uint32_t(s.size())) + s + Png(2, 2, {}));
    }
    auto b = AssetBundle::LoadFromMemory(w.Build(), "shapes");
    ASSERT_TRUE(b);
    for (const auto& name : b->GetAllAssetNames())
        for (AssetKind k : {AssetKind::Any, AssetKind::Sprite}) EXPECT_NO_THROW(b->LoadAsset(name, k)) << name;
    Log::SetConsole(true);
}

// A template or any JSON asset nested thousands of levels deep (a downloaded bundle) is refused with
// an error instead of overflowing the stack.
TEST(AssetBundle, DeeplyNestedAssetsAreRefused) {
    std::string deep;
    // Each pass opens an object and an array, so 3000 passes nest 6000 levels, far over the limit
    // of 512.
    for (int i = 0; i < 3000; ++i) deep += R"({"name":"n","children":[)";
    deep += "{}";
    for (int i = 0; i < 3000; ++i) deep += "]}";
    bf::BundleWriter w;
    w.Add("Assets/deep.prefab", AssetKind::ObjectTemplate, deep);
    // The brackets are never closed, so the parser has to give up on the way down and not after
    // reading the whole text.
    w.Add("Assets/deep.controller", AssetKind::AnimatorController, R"({"states":)" + std::string(100000, '[') + "}");
    auto b = AssetBundle::LoadFromMemory(w.Build(), "deep");
    ASSERT_TRUE(b);
    testing_support::LogCapture log(true);
    EXPECT_EQ(b->LoadAsset("Assets/deep.prefab"), nullptr);
    EXPECT_TRUE(log.Contains("deep.prefab cannot be loaded: template: deep:1:")) << log.All();
    EXPECT_TRUE(log.Contains("nested deeper than 512 levels")) << log.All();
    EXPECT_EQ(b->LoadAsset("Assets/deep.controller"), nullptr);
}

}  // namespace

namespace {

// Counts this process's open descriptors through Linux's /proc. Listing the folder opens one
// itself, but that is included in every call, so differences between two calls are right.
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Many plain bundles hold a bounded number of descriptors; a closed one reopens when read, unless
// its file was replaced meanwhile.
TEST(AssetBundle, PlainBundlesKeepABoundedNumberOfFilesOpen) {
    testing_support::TempDir dir;
    // The limit applies to all bundles in the process and is put back at the end.
    const size_t saved = AssetBundle::OpenFileLimit();
    AssetBundle::SetOpenFileLimit(4);
    const size_t fdsBefore = OpenDescriptors();
    std::vector<AssetBundle::Ptr> bundles;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        bf::BundleWriter w;
        w.Add("Assets/Data/t.txt", AssetKind::TextAsset, "bundle " + std::to_string(i));
        paths.push_back(dir.Write("b" + std::to_string(i), w.Build()).string());
        bundles.push_back(AssetBundle::LoadFromFile(paths.back()));
        ASSERT_TRUE(bundles.back());
    }
    // Forty bundles are open, yet only as many files as the limit allows.
    EXPECT_EQ(AssetBundle::OpenFileCount(), 4u);
    EXPECT_LE(OpenDescriptors(), fdsBefore + 4);
    // Going round forty bundles with four files means loads must reopen files that were closed.
    // The second round does it again with newly opened bundles.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 40; ++i) {
            auto t = bundles[size_t(i)]->LoadAsset<TextAsset>("Assets/Data/t.txt");
            ASSERT_TRUE(t) << i;
            EXPECT_EQ(t->text(), "bundle " + std::to_string(i));
            bundles[size_t(i)]->Unload();  // drops the cached asset with the file
            bundles[size_t(i)] = AssetBundle::LoadFromFile(paths[size_t(i)]);
        }
    EXPECT_LE(OpenDescriptors(), fdsBefore + 4);

    // A bundle whose file was replaced while its descriptor was closed loads nothing and says why.
    auto first = AssetBundle::LoadFromFile(paths[0]);
    // Five loads from other bundles, one more than the limit, push the file of the first bundle
    // out.
    for (int i = 1; i < 6; ++i) bundles[size_t(i)]->LoadAsset<TextAsset>("Assets/Data/t.txt");
    bf::BundleWriter other;
    other.Add("Assets/Data/t.txt", AssetKind::TextAsset, "a different file");
    // Written under another name and then renamed over the old path, so the path leads to a
    // different file and the old one is not edited in place.
    const std::string replacement = dir.Write("replacement", other.Build()).string();
    std::filesystem::rename(replacement, paths[0]);
    ErrorCounter errors;
    Log::SetConsole(false);
    // The text of the new file must not come back: the index held in memory describes the old one.
    EXPECT_EQ(first->LoadAsset<TextAsset>("Assets/Data/t.txt"), nullptr);
    Log::SetConsole(true);
    EXPECT_GE(errors.Added(), 1);

    // Every bundle has to be released before the count below can reach zero.
    bundles.clear();
    first.reset();
    AssetBundle::SetOpenFileLimit(saved);
    EXPECT_EQ(AssetBundle::OpenFileCount(), 0u);
}

}  // namespace
