/*
 * Checks the table that maps asset kinds to names, file endings, decoders and packers, and the
 * size limit on images. Glyphs plays a kind added by another module: its packer writes a header,
 * the bundle stores the result, and its decoder checks and strips that header on load. The table
 * is shared by the whole process and registrations stay, so tests that need Glyphs call
 * RegisterGlyphsOnce first and work alone or in any order. The image tests use headers that claim
 * a size but carry no pixels.
 */
#include "engine/assets/asset_kinds.h"

#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "log_capture.h"

using namespace engine;
namespace bf = engine::bundle_format;

namespace {

// A kind as another engine module would add it: its class, decoder and encoder in one place.
class Glyphs : public Asset {
public:
    // An id the built-in kinds do not use; the class, its registration and the error text expected
    // below all depend on it.
    static constexpr AssetKind kKind = AssetKind(42);
    Glyphs(std::string name, std::string chars) : Asset(std::move(name)), chars(std::move(chars)) {}
    AssetKind kind() const override { return kKind; }
    std::string chars;
};

// The static is initialised by running the lambda once per process; later calls only check the
// stored result again.
void RegisterGlyphsOnce() {
    static bool done = [] {
        AssetKindInfo k;
        k.id = Glyphs::kKind;
        k.name = "Glyphs";
        k.extensions = {".glyphs"};
        k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (ctx.data.rfind("G:", 0) != 0) {
                error = "glyphs: no G: header";
                return nullptr;
            }
            return std::make_shared<Glyphs>(ctx.name, std::string(ctx.data.substr(2)));
        };
        // The reverse of decode: abc is stored as G:abc and comes back as abc.
        k.pack = [](const AssetPackContext& ctx, std::string& stored, std::string&) {
            stored = "G:" + ctx.source;
            return true;
        };
        return AssetKinds::Register(std::move(k));
    }();
    ASSERT_TRUE(done);
}

// A PNG signature and IHDR chunk claiming w x h RGBA pixels, and no image data.
std::string PngHeader(uint32_t w, uint32_t h) {
    // PNG stores numbers highest byte first, unlike the bundle format.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    // The length 5 is given because the literal contains zero bytes and would otherwise end at the
    // first.
    std::string ihdr = "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    // 13 is the size of the IHDR data: 4 + 4 + 5. The checksum covers the chunk type and the data
    // but not the length, so the file is well formed up to the missing pixels.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(bf::Crc32(ihdr)) + be32(0) + "IEND" +
           be32(bf::Crc32("IEND"));
}

// A JPEG start and frame header claiming w x h, and nothing else.
std::string JpegHeader(uint16_t w, uint16_t h) {
    // Height comes before width here. The length 17 is 8 fixed bytes plus 3 for each of the three
    // components added by the loop.
    std::string sof = {char(0xFF), char(0xC0), 0, 17, 8, char(h >> 8), char(h & 0xFF), char(w >> 8), char(w & 0xFF), 3};
    for (char id = 1; id <= 3; ++id) sof += std::string{id, 0x11, 0};
    return std::string{char(0xFF), char(0xD8)} + sof;
}

}  // namespace

TEST(AssetKinds, BuiltInKindsAreFoundByIdNameAliasAndFileEnding) {
    EXPECT_STREQ(AssetKindName(AssetKind::Texture2D), "Texture2D");
    EXPECT_STREQ(AssetKindName(AssetKind::Any), "Object");
    // An id nobody registered gets the same name as Any, so the result can always be printed.
    EXPECT_STREQ(AssetKindName(AssetKind(200)), "Object");
    EXPECT_EQ(AssetKindFromName("GameObject"), AssetKind::ObjectTemplate);
    EXPECT_EQ(AssetKindFromName("Nope"), AssetKind::Any);
    // Endings match in any case and the longest one wins: door.prefab.json is a template although
    // .json alone means text. A name without an ending is text as well.
    const std::pair<const char*, AssetKind> files[] = {
        {"a/b.PNG", AssetKind::Texture2D},       {"x.jpeg", AssetKind::Texture2D},
        {"door.prefab.json", AssetKind::ObjectTemplate}, {"hero.skel.json", AssetKind::SkeletonData},
        {"glow.mat", AssetKind::Material},       {"data.json", AssetKind::TextAsset},
        {"noending", AssetKind::TextAsset},      {"icons.spriteatlas", AssetKind::SpriteAtlas},
    };
    for (const auto& [file, kind] : files) EXPECT_EQ(AssetKinds::ForFileName(file).id, kind) << file;
    // A lower bound, because other tests in the same process add kinds.
    EXPECT_GE(AssetKinds::All().size(), 10u);
}

TEST(AssetKinds, RegistrationRefusesClashes) {
    RegisterGlyphsOnce();
    testing_support::LogCapture log(true);
    // Makes a kind that is complete apart from what the caller passes, so each refusal below has a
    // single cause.
    auto kind = [](AssetKind id, std::string name, std::vector<std::string> endings) {
        AssetKindInfo k;
        k.id = id;
        k.name = std::move(name);
        k.extensions = std::move(endings);
        k.decode = [](const AssetDecodeContext&, std::string&) -> AssetPtr { return nullptr; };
        return k;
    };
    EXPECT_FALSE(AssetKinds::Register(kind(Glyphs::kKind, "Other", {})));         // id taken
    EXPECT_FALSE(AssetKinds::Register(kind(AssetKind(43), "Sprite", {})));        // name taken
    // Differs from the built-in ending only in case, so endings are compared without it.
    EXPECT_FALSE(AssetKinds::Register(kind(AssetKind(43), "Other", {".PNG"})));   // ending taken
    EXPECT_FALSE(AssetKinds::Register(kind(AssetKind::Any, "Other", {})));
    AssetKindInfo noDecoder = kind(AssetKind(43), "Other", {});
    noDecoder.decode = nullptr;
    EXPECT_FALSE(AssetKinds::Register(noDecoder));
    EXPECT_EQ(log.errors.size(), 5u);
    EXPECT_NE(log.errors[0].find("id 42 is the kind \"Glyphs\""), std::string::npos) << log.errors[0];
    // A refused registration leaves nothing behind: id 43 is still free after three failed
    // attempts to use it.
    EXPECT_EQ(AssetKinds::Find(AssetKind(43)), nullptr);
}

TEST(AssetKinds, AModuleKindRoundTripsThroughABundle) {
    RegisterGlyphsOnce();
    const AssetKindInfo& k = AssetKinds::ForFileName("Assets/Fonts/title.GLYPHS");
    ASSERT_EQ(k.id, Glyphs::kKind);
    AssetPackContext pack;
    pack.source = "abc";
    std::string stored, error;
    ASSERT_TRUE(k.pack(pack, stored, error));

    bf::BundleWriter w;
    ASSERT_TRUE(w.Add("Assets/Fonts/title.glyphs", Glyphs::kKind, stored));
    // The writer stores data without decoding it, so the missing header comes out only when the
    // asset is loaded.
    ASSERT_TRUE(w.Add("Assets/Fonts/bad.glyphs", Glyphs::kKind, "abc"));
    EXPECT_FALSE(w.Add("Assets/x", AssetKind(99), "unregistered"));
    auto b = AssetBundle::LoadFromMemory(w.Build(), "fonts");
    ASSERT_TRUE(b);
    auto g = b->LoadAsset<Glyphs>("title");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->chars, "abc");
    EXPECT_EQ(g->TypeName(), "Glyphs");
    EXPECT_EQ(KindOf(g), Glyphs::kKind);
    EXPECT_FALSE(b->LoadAsset("title", AssetKind::Sprite));  // Sprite loads from textures only
    testing_support::LogCapture log(true);
    EXPECT_FALSE(b->LoadAsset("bad"));
    EXPECT_TRUE(log.Contains("AssetBundle fonts: asset Assets/Fonts/bad.glyphs cannot be loaded: glyphs: no G: header"));

    // A bundle holding a kind nobody registered does not open.
    std::string bytes = w.Build();
    // Entries are ordered by name, so bad.glyphs is first in the index. Its kind follows the
    // 24-byte header, a 2-byte name length and the 23 characters of the name, which makes it byte
    // 49.
    bytes[24 + 2 + std::string("Assets/Fonts/bad.glyphs").size()] = char(99);
    // The index checksum no longer matches either; patch it so that the kind is what fails.
    uint32_t indexSize = uint32_t(uint8_t(bytes[16])) | uint32_t(uint8_t(bytes[17])) << 8;
    // The checksum covers the index only, from byte 24 on, and is stored lowest byte first in
    // bytes 20 to 23.
    uint32_t crc = bf::Crc32(std::string_view(bytes).substr(24, indexSize));
    for (int i = 0; i < 4; ++i) bytes[20 + i] = char((crc >> (8 * i)) & 0xFF);
    std::string why;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes, "fonts", &why));
    EXPECT_EQ(why, "bad asset kind in bundle index: Assets/Fonts/bad.glyphs");
}

TEST(Texture2D, ImagesOverTheSizeLimitAreRefusedBeforeDecoding) {
    struct Case {
        uint32_t w, h;
        bool tooLarge;
    };
    // Pixels take 4 bytes each, so 8192 x 8192 is exactly 256 MiB and one more row goes over.
    const Case cases[] = {
        {16385, 1, true},        // a side over 16384
        {1, 1u << 30, true},     // what stb would otherwise try to allocate
        {16384, 16384, true},    // sides allowed, 1 GiB of pixels is not
        {8192, 8193, true},      // just over 256 MiB
        {8192, 8192, false},     // at the limit: decoded (and this header has no pixel data)
    };
    for (const auto& c : cases) {
        Texture2D t("t", 2, 2);
        std::string error;
        // No case can succeed without pixel data, so the error text is what shows whether the size
        // check or the decoder refused.
        EXPECT_FALSE(t.LoadImage(PngHeader(c.w, c.h), &error));
        EXPECT_EQ(error.find("too large") != std::string::npos, c.tooLarge) << c.w << "x" << c.h << ": " << error;
        EXPECT_EQ(t.width(), 2);  // unchanged
    }
    std::string error;
    Texture2D jpeg("t", 0, 0);
    // The limit holds for JPEG too, and the frame header alone is enough to apply it.
    EXPECT_FALSE(jpeg.LoadImage(JpegHeader(20000, 100), &error));
    EXPECT_NE(error.find("image of 20000x100 pixels is too large"), std::string::npos) << error;
    Texture2D t("t", 0, 0);
    EXPECT_FALSE(t.LoadImage(PngHeader(20000, 20000), &error));
    EXPECT_EQ(error, "image of 20000x20000 pixels is too large (at most 16384 pixels a side and 256 MiB of pixels)");

    bf::BundleWriter w;
    w.Add("Assets/Arts/huge.png", AssetKind::Texture2D, PngHeader(20000, 20000));
    auto b = AssetBundle::LoadFromMemory(w.Build(), "arts");
    ASSERT_TRUE(b);
    testing_support::LogCapture log(true);
    EXPECT_FALSE(b->LoadAsset("huge"));
    // Asking for a sprite goes through the same texture decoding, so the limit applies there as
    // well.
    EXPECT_FALSE(b->LoadAsset("huge", AssetKind::Sprite));
    EXPECT_TRUE(log.Contains("AssetBundle arts: asset Assets/Arts/huge.png cannot be loaded: image of 20000x20000 pixels is too large"))
        << log.All();
}

// A module registers its kinds each time it is installed: the same kind again is a quiet no-op,
// a different one under the same id is still refused.
TEST(AssetKinds, RegisteringTheSameKindAgainIsANoOp) {
    // The two lambdas are different types, so the flag changes the decoder and nothing else, while
    // equal flags give equal kinds.
    auto make = [](bool otherDecoder) {
        AssetKindInfo k;
        k.id = AssetKind(44);
        k.name = "Twice";
        k.extensions = {".twice"};
        if (otherDecoder) k.decode = [](const AssetDecodeContext&, std::string&) -> AssetPtr { return nullptr; };
        else k.decode = [](const AssetDecodeContext& ctx, std::string&) -> AssetPtr {
            return std::make_shared<Glyphs>(ctx.name, "");
        };
        return k;
    };
    testing_support::LogCapture log(true);
    EXPECT_TRUE(AssetKinds::Register(make(false)));
    EXPECT_TRUE(AssetKinds::Register(make(false)));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_FALSE(AssetKinds::Register(make(true)));
    AssetKindInfo renamed = make(false);
    // Only the ending differs, and that is enough to make it a different kind.
    renamed.extensions = {".other"};
    EXPECT_FALSE(AssetKinds::Register(renamed));
    EXPECT_EQ(log.errors.size(), 2u);
    // The refused attempts did not replace or alter the first registration.
    EXPECT_EQ(AssetKinds::ForFileName("a.twice").name, "Twice");
}
