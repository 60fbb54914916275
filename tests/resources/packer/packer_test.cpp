/*
 * Runs the packer on small game folders written to a temp folder and checks what it leaves on
 * disk. Most tests start from WriteGame, change one thing, call Pack with Options and then compare
 * Tree snapshots or open the bundles with the engine's own AssetBundle. Failing input is judged by
 * the error text and by the output folder, which must stay as it was or not appear at all. The AES
 * and MD5 helpers are tested on their own, and one test pins digests of the output. Files belong
 * to each test, but the asset kind registry is shared by the whole process.
 */
#include "resources/packer/packer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "resources/crypto/bundle_crypto.h"
#include "../pack_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

using resources_test::kKey;
using resources_test::Png;

// A small game folder: scripts, tables and a content folder with four bundles.
void WriteGame(const testing_support::TempDir& dir) {
    dir.Write("game/Lua/preload.lua", "return true\n");
    dir.Write("game/Lua/Types/Vector.lua", "Vector = {}\n");
    // The script bundle must leave this file out: the first test expects exactly the two .lua
    // files in its name list.
    dir.Write("game/Lua/readme.md", "not a script");
    dir.Write("game/DataCfg/__csv/item.csv", "id,name\nint,string\nId,Name\n1,sword\n");
    dir.Write("game/content/Assets/Prefabs/ui/panel.prefab", R"({"name":"panel"})");
    dir.Write("game/content/Assets/Prefabs/ui/notes.txt", "hello");
    // The two images differ in size, so a test can tell from a sprite's rect which file it came
    // from.
    dir.Write("game/content/Assets/Arts/textures/icons/a.png", Png(5, 3));
    dir.Write("game/content/Assets/Arts/textures/icons/b.png", Png(2, 7));
    dir.Write("game/content/Assets/Arts/textures/icons/icons.spriteatlas", R"({"tag":"icons","folder":"."})");
    dir.Write("game/content/Assets/Common/base.txt", "base");
    // version_md5 starts empty for the packer to fill in, and "extra" is a field that has to come
    // through unchanged.
    dir.Write("game/content/update.json", R"({"maintenance":{"status":false,"message":""},"version_md5":"","extra":1})");
    // Paths are relative to the content folder and may climb to its siblings, as "../Lua" does.
    // The dependencies form a chain, ui/main to textures/icons to common, so direct and full
    // dependency lists differ. base.txt goes into two bundles, once renamed and once through its
    // folder, and the variant turns lang/hello into lang/hello.en.
    dir.Write("game/content/bundles.json", R"({
        "update": "update.json",
        "ship": ["ab_lua", "ab_data"],
        "bundles": [
            {"name": "ab_lua", "scripts": "../Lua"},
            {"name": "ab_data", "tables": "../DataCfg/__csv"},
            {"name": "ui/main", "assets": ["Assets/Prefabs/ui"], "dependencies": ["textures/icons"]},
            {"name": "textures/icons", "assets": ["Assets/Arts/textures/icons/icons.spriteatlas"], "dependencies": ["common"]},
            {"name": "common", "assets": [{"file": "Assets/Common/base.txt", "name": "Assets/Common/renamed.bytes"}]},
            {"name": "lang/hello", "variant": "en", "assets": ["Assets/Common"]}
        ]})");
}

// The fixture's version 1.0 and platform Android put the server tree in <out>/version1.0/Android
// and the shipped copy in <out>/StreamingAssets/Android.
resources::PackOptions Options(const testing_support::TempDir& dir, const std::string& out) {
    return resources_test::PackOptionsFor(dir / "game/content", dir / out);
}

// Maps each file's path, relative to root and with forward slashes, to its bytes, so comparing two
// maps compares names and contents at once. Directories are not recorded, which means an empty one
// goes unnoticed.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = testing_support::TempDir::Read(e.path());
    return out;
}

// Splits text into lines and each line at its first " = ". For "a = 1\nb = 2" the first newline is
// at 5, which gives key "a" and value "1", and the next line starts at 6. A last line without a
// newline still counts, lines without the separator are skipped, and a repeated key keeps its last
// value.
std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl - pos);
        auto eq = line.find(" = ");
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

TEST(Packer, BuildsTheServerTreeAndTheShippedCopy) {
    testing_support::TempDir dir;
    WriteGame(dir);
    auto r = resources::Pack(Options(dir, "out"));
    ASSERT_TRUE(r.ok) << r.error;
    const fs::path server = dir / "out/version1.0/Android";
    EXPECT_EQ(r.serverDir, server);
    auto tree = Tree(server);
    for (const char* f : {"Android", "ab_lua", "ab_data", "ui/main", "textures/icons", "common", "lang/hello.en",
                          "version.txt", "size.txt", "update.json"})
        EXPECT_TRUE(tree.count(f)) << f;
    // The manifest, six bundles and three server files: anything else left in the tree, such as a
    // temporary file, breaks the count.
    EXPECT_EQ(tree.size(), 10u);

    // version.txt: the manifest first, MD5 of each file as stored; size.txt: byte counts.
    const std::string& versionText = tree["version.txt"];
    // The order has to be checked on the raw text, because KeyValues returns a sorted map.
    EXPECT_EQ(versionText.rfind("Android = ", 0), 0u);
    auto versions = KeyValues(versionText), sizes = KeyValues(tree["size.txt"]);
    // The manifest and the six bundles; version.txt, size.txt and update.json are not listed.
    EXPECT_EQ(versions.size(), 7u);
    for (const auto& [name, md5] : versions) {
        EXPECT_EQ(md5, resources::Md5Hex(tree[name])) << name;
        EXPECT_EQ(sizes[name], std::to_string(tree[name].size())) << name;
    }
    auto update = nlohmann::json::parse(tree["update.json"]);
    // update.json holds the digest of version.txt, which in turn holds the digest of each bundle,
    // so a change in one bundle shows up in all three places.
    EXPECT_EQ(update["version_md5"], resources::Md5Hex(versionText));
    EXPECT_EQ(update["extra"], 1);
    EXPECT_EQ(r.versionMd5, resources::Md5Hex(versionText));

    // Shipped copy: the "ship" bundles, the manifest and a version file listing just those.
    auto shipped = Tree(dir / "out/StreamingAssets/Android");
    EXPECT_EQ(r.shippedDir, dir / "out/StreamingAssets/Android");
    // The manifest, ab_lua, ab_data and version.txt. The version file has one line less than that,
    // as it does not list itself.
    EXPECT_EQ(shipped.size(), 4u);
    EXPECT_EQ(shipped["ab_lua"], tree["ab_lua"]);
    EXPECT_EQ(KeyValues(shipped["version.txt"]).size(), 3u);

    // Manifest: all dependencies in load order.
    auto manifestBundle = AssetBundle::LoadFromMemory(tree["Android"], "Android");
    ASSERT_TRUE(manifestBundle);
    auto manifest = manifestBundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    // Bundles keep the order of bundles.json, and a variant is part of the full name.
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{"ab_lua", "ab_data", "ui/main", "textures/icons", "common", "lang/hello.en"}));
    EXPECT_EQ(manifest->GetAllAssetBundlesWithVariant(), (std::vector<std::string>{"lang/hello.en"}));
    // common comes first because textures/icons needs it, although ui/main names only
    // textures/icons. Listing ui/main's dependencies in the order they are found would give the
    // reverse.
    EXPECT_EQ(manifest->GetAllDependencies("ui/main"), (std::vector<std::string>{"common", "textures/icons"}));
    EXPECT_EQ(manifest->GetDirectDependencies("ui/main"), (std::vector<std::string>{"textures/icons"}));
    EXPECT_EQ(manifest->GetAssetBundleHash("common"), versions["common"]);

    // Plain bundles open straight from their files.
    auto ui = AssetBundle::LoadFromFile((server / "ui/main").string());
    ASSERT_TRUE(ui);
    EXPECT_TRUE(ui->LoadAsset<GameObject>("Assets/Prefabs/ui/panel.prefab"));
    EXPECT_EQ(ui->LoadAsset<TextAsset>("Assets/Prefabs/ui/notes.txt")->text(), "hello");
    auto icons = AssetBundle::LoadFromFile((server / "textures/icons").string());
    ASSERT_TRUE(icons);
    auto atlas = icons->LoadAsset<SpriteAtlas>("Assets/Arts/textures/icons/icons.spriteatlas");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->tag(), "icons");
    // "folder": "." means the atlas file's own folder, and each sprite is named after its image
    // without the extension.
    ASSERT_EQ(atlas->spriteCount(), 2);
    EXPECT_EQ(atlas->GetSprite("a")->rect().width, 5);
    EXPECT_EQ(atlas->GetSprite("b")->rect().height, 7);
    auto common = AssetBundle::LoadFromFile((server / "common").string());
    ASSERT_TRUE(common);
    // The asset answers to the name given in the description, not to its path on disk.
    EXPECT_EQ(common->LoadAsset<TextAsset>("Assets/Common/renamed.bytes")->text(), "base");

    // The script and data bundles are encrypted: not bundles as stored, bundles once decrypted.
    EXPECT_FALSE(AssetBundle::LoadFromMemory(tree["ab_lua"]));
    EXPECT_EQ(tree["ab_lua"].size() % 16, 0u);
    std::string plain;
    ASSERT_TRUE(resources::AesEcbDecrypt(kKey, tree["ab_lua"], plain));
    auto lua = AssetBundle::LoadFromMemory(plain, "ab_lua");
    ASSERT_TRUE(lua);
    // Scripts are stored under Assets/Lua with .txt in place of .lua. The list is in byte order,
    // so the capital T of Types comes before preload.
    EXPECT_EQ(lua->GetAllAssetNames(), (std::vector<std::string>{"Assets/Lua/Types/Vector.txt", "Assets/Lua/preload.txt"}));
    ASSERT_TRUE(resources::AesEcbDecrypt(kKey, tree["ab_data"], plain));
    auto data = AssetBundle::LoadFromMemory(plain, "ab_data");
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->LoadAsset<TextAsset>("Assets/Data/item.csv"));
    // Compares two booleans, so it fails both for a missing flag on these two bundles and for a
    // flag on another one.
    for (const auto& f : r.files) EXPECT_EQ(f.encrypted, f.name == "ab_lua" || f.name == "ab_data") << f.name;
}

TEST(Packer, SameInputGivesByteIdenticalOutput) {
    testing_support::TempDir dir;
    WriteGame(dir);
    ASSERT_TRUE(resources::Pack(Options(dir, "one")).ok);
    ASSERT_TRUE(resources::Pack(Options(dir, "two")).ok);
    ASSERT_TRUE(resources::Pack(Options(dir, "two")).ok);  // over a previous output
    // Covers the shipped copy as well as the server tree. A timestamp, an unstable file order or a
    // leftover of the earlier run in "two" would make the trees differ.
    EXPECT_EQ(Tree(dir / "one"), Tree(dir / "two"));
}

TEST(Packer, BadDescriptionsFailAndLeaveThePreviousOutput) {
    testing_support::TempDir dir;
    WriteGame(dir);
    ASSERT_TRUE(resources::Pack(Options(dir, "out")).ok);
    // Taken once and compared once at the end: no run in between succeeds, so a change made by one
    // of the failing runs would still be visible there.
    auto before = Tree(dir / "out");
    dir.Write("outside.png", Png(2, 2));
    // From Assets/Bad, four steps up pass Assets, content and game and end in the temp folder,
    // where outside.png really exists. The refusal therefore has to come from the path, not from a
    // missing file.
    dir.Write("game/content/Assets/Bad/out.spriteatlas", R"({"sprites":["../../../../outside.png"]})");
    dir.Write("game/content/Assets/Bad/nofolder.spriteatlas", R"({"folder":"missing"})");

    // Each pair is a whole bundles.json and a piece of the error it must cause. The strings are
    // raw, so "a\nb" reaches the JSON parser as an escape and becomes a name with a real line
    // break. In the "twice in bundle" case the file is listed by itself and again through its
    // folder.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"bundles":[{"name":"a","dependencies":["b"]},{"name":"b","dependencies":["a"]}]})", "cycle"},
        {R"({"bundles":[{"name":"a","dependencies":["zzz"]}]})", "unknown bundle"},
        {R"({"bundles":[{"name":"a","assets":["../../outside.txt"]}]})", "leaves the game folder"},
        {R"({"bundles":[{"name":"../a"}]})", "bad bundle name"},
        {R"({"bundles":[{"name":"a=b"}]})", "bad bundle name"},       // would split its version.txt line
        {R"({"bundles":[{"name":"a\nb"}]})", "bad bundle name"},
        {R"({"bundles":[{"name":" a"}]})", "bad bundle name"},         // trimmed away when read back
        {R"({"bundles":[{"name":"version.txt"}]})", "bad bundle name"}, // the server files beside the bundles
        {R"({"bundles":[{"name":"update.json"}]})", "bad bundle name"},
        {R"({"bundles":[{"name":"Android"}]})", "named after the platform"},
        {R"({"bundles":[{"name":"a","assets":["missing.png"]}]})", "no such asset"},
        {R"({"bundles":[{"name":"a","assets":["Assets/Bad/out.spriteatlas"]}]})", "path leaves the game folder: ../../../../outside.png"},
        {R"({"bundles":[{"name":"a","assets":["Assets/Bad/nofolder.spriteatlas"]}]})", "no such folder"},
        {R"({"bundles":[{"name":"a","assets":[{"file":"Assets/Common/base.txt","kind":"Nope"}]}]})", "unknown asset kind"},
        {R"({"bundles":[{"name":"a"},{"name":"a"}]})", "described twice"},
        {R"({"bundles":[{"name":"a","assets":["Assets/Common/base.txt","Assets/Common"]}]})", "twice in bundle"},
        {R"({"bundles": 3})", "no \"bundles\""},
        {"{not json", "bad bundle description"},
        // Errors name the bundle and the field.
        {R"({"bundles":[{"name":"ui","dependencies":[5]}]})", "bundle ui: \"dependencies\"[0] must be a bundle name"},
        {R"({"bundles":[{"name":"ui","dependencies":"x"}]})", "bundle ui: \"dependencies\" must be a list"},
        {R"({"bundles":[{"name":"ui","scripts":5}]})", "bundle ui: \"scripts\" must be a string"},
        {R"({"bundles":[{"name":"ui","tables":["x"]}]})", "bundle ui: \"tables\" must be a string"},
        {R"({"bundles":[{"name":"ui","variant":1}]})", "bundle ui: \"variant\" must be a string"},
        {R"({"bundles":[{"name":"ui","optional":"yes","scripts":"x"}]})", "bundle ui: \"optional\" must be true or false"},
        {R"({"bundles":[{"name":"ui","assets":["Assets/Common",{"file":"Assets/Common/base.txt","name":3}]}]})",
         "bundle ui: \"assets\"[1]: \"name\" must be a string"},
        {R"({"bundles":[{"name":"ui","assets":[{"file":"Assets/Common/base.txt","kind":"Nope"}]}]})",
         "bundle ui: \"assets\"[0]: unknown asset kind"},
        {R"({"bundles":[{"name":"ui","assets":[7]}]})", "bundle ui: \"assets\"[0] must be a path or an object"},
        {R"({"bundles":[{"name":"a"},{"name":5}]})", "bundles[1]: bundle without a \"name\""},
        // Names that collide on case-insensitive storage.
        {R"({"bundles":[{"name":"ui/Main"},{"name":"ui/main"}]})", "differ only in case"},
        {R"({"bundles":[{"name":"android"}]})", "named after the platform"},
        {R"({"bundles":[{"name":"Version.TXT"}]})", "bad bundle name"},
    };
    for (const auto& [json, expected] : cases) {
        // Only the description changes; the rest of the game stays valid, so the error has to come
        // from the description or from the files it names.
        dir.Write("game/content/bundles.json", json);
        auto r = resources::Pack(Options(dir, "out"));
        EXPECT_FALSE(r.ok) << json;
        EXPECT_NE(r.error.find(expected), std::string::npos) << json << " -> " << r.error;
    }
    // Puts the valid bundles.json back, which leaves the key as the only thing wrong. AES takes
    // 16, 24 or 32 bytes and this one has 5.
    WriteGame(dir);
    auto o = Options(dir, "out");
    o.secret = "short";
    auto r = resources::Pack(o);
    EXPECT_FALSE(r.ok);
    // As the key is itself the word "short", the message may not use that word to describe the
    // problem either.
    EXPECT_EQ(r.error.find("short"), std::string::npos);  // the key never shows up in messages
    EXPECT_EQ(Tree(dir / "out"), before);
}

// Links inside an asset folder may not lead out of the content folder (nor out of a script folder).
TEST(Packer, LinksOutOfTheContentFolderAreRefused) {
    testing_support::TempDir dir;
    WriteGame(dir);
    dir.Write("outside/secret.txt", "secret");
    // The link sits in a folder that ui/main takes whole, so the packer meets it while listing
    // files and not as a named asset.
    fs::create_symlink(dir / "outside/secret.txt", dir / "game/content/Assets/Prefabs/ui/leak.txt");
    auto r = resources::Pack(Options(dir, "out"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("leak.txt points outside"), std::string::npos) << r.error;
    // The refusal comes before anything is written: even the output folder is not created.
    EXPECT_FALSE(fs::exists(dir / "out"));

    fs::remove(dir / "game/content/Assets/Prefabs/ui/leak.txt");
    // The same rule for a linked directory, this time in the script folder that ab_lua reads. The
    // first link is removed beforehand, so only this one can cause the failure.
    fs::create_directory_symlink(dir / "outside", dir / "game/Lua/more");
    r = resources::Pack(Options(dir, "out"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("more points outside"), std::string::npos) << r.error;

    // A link that stays inside is packed.
    fs::remove(dir / "game/Lua/more");
    // What counts is where a link leads, not that it is a link.
    fs::create_symlink(dir / "game/content/Assets/Common/base.txt", dir / "game/content/Assets/Prefabs/ui/base.txt");
    r = resources::Pack(Options(dir, "out"));
    EXPECT_TRUE(r.ok) << r.error;
}

// The version and the platform are folder names of the output: one name each.
TEST(Packer, VersionAndPlatformAreSingleNames) {
    testing_support::TempDir dir;
    WriteGame(dir);
    // Backslashes are refused too, although Linux allows them in a file name, and so is an empty
    // version.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"version", "x/../../../../y"}, {"version", ".."}, {"version", "a\\b"}, {"version", ""},
        {"platform", "a/b"}, {"platform", ".."}, {"platform", "x\\y"},
    };
    for (const auto& [field, value] : cases) {
        SCOPED_TRACE(field + " " + value);
        // The output goes one level deeper than usual, so the check after the loop also catches a
        // run that creates only the parent folder before it refuses the name. The conditional
        // assignment that follows writes to whichever of the two fields the case names.
        auto o = Options(dir, "out/inner");
        (field == "version" ? o.version : o.platform) = value;
        auto r = resources::Pack(o);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(field), std::string::npos) << r.error;
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "y"));
}

// The shipped copy may go to another file system than the server tree (a game folder, a device).
TEST(Packer, ShippedCopyOnAnotherFileSystem) {
    testing_support::TempDir dir;
    WriteGame(dir);
    // /dev/shm is shared by the whole machine; the temp folder's own name keeps parallel runs
    // apart.
    const fs::path other = fs::path("/dev/shm") / ("ecshell_pack_" + dir.path().filename().string());
    std::error_code ec;
    // create_directories returns false when it fails and also when the folder is already there, so
    // the test goes on only with a folder it has made itself.
    if (!fs::create_directories(other, ec)) GTEST_SKIP() << "no /dev/shm here";
    // Removes the folder however the test ends, including the skip further down, since TempDir
    // cleans up only its own path. The error_code overload keeps the destructor from throwing.
    struct Remove {
        fs::path p;
        ~Remove() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } remove{other};
    // Equal device numbers mean one file system, where a plain rename would work and the test
    // would show nothing. The word struct is needed because stat is also the name of a function.
    struct stat a {}, b {};
    if (::stat(dir.str().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system";
    auto o = Options(dir, "out");
    // Takes the place of <out>/StreamingAssets, so the shipped files land in <other>/Android.
    o.readOnlyDataDir = other;
    for (int run = 0; run < 2; ++run) {  // the second one replaces the first
        auto r = resources::Pack(o);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Tree(other / "Android").size(), 4u);
        // Only the server tree: with the default location the four shipped files would be counted
        // here as well, making 14.
        EXPECT_EQ(Tree(dir / "out").size(), 10u);
        EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);  // nothing staged left
    }
}

TEST(BundleCrypto, RoundTripAndFailures) {
    // The three key lengths AES has: 128, 192 and 256 bits.
    for (std::string key : {std::string(16, 'k'), std::string(24, 'k'), std::string(32, 'k')}) {
        for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(1000)}) {
            std::string plain(n, 'x'), cipher, back;
            ASSERT_TRUE(resources::AesEcbEncrypt(key, plain, cipher));
            // Padding adds between 1 and 16 bytes, even to whole blocks: 15 bytes become 16, 16
            // become 32, and 1000 become 1008. Empty input still gives one block.
            EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16);
            ASSERT_TRUE(resources::AesEcbDecrypt(key, cipher, back));
            EXPECT_EQ(back, plain);
        }
    }
    std::string cipher, out, why;
    ASSERT_TRUE(resources::AesEcbEncrypt(kKey, "some bundle bytes", cipher));
    // The text has 17 bytes and so fills two blocks. The first one alone decrypts to "some bundle
    // byte", whose last byte cannot be a padding length.
    EXPECT_FALSE(resources::AesEcbDecrypt(kKey, cipher.substr(0, 16), out, &why));  // truncated: bad padding
    EXPECT_FALSE(resources::AesEcbDecrypt(kKey, cipher.substr(0, 20), out, &why));  // not whole blocks
    // With a wrong key the last bytes can look like valid padding by chance, so a successful
    // return is accepted here as long as the original text does not come out.
    EXPECT_FALSE(resources::AesEcbDecrypt("0123456789abcdef", cipher, out, &why) && out == "some bundle bytes");
    EXPECT_FALSE(resources::AesEcbEncrypt("123", "x", out, &why));
    EXPECT_EQ(resources::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // WipeKey changes its argument, and kKey is a constant the other tests share, so it works on a
    // copy.
    std::string key = kKey;
    resources::WipeKey(key);
    EXPECT_TRUE(key.empty());
}

}  // namespace

// Pinned output: the packer's bytes for a game with every asset kind stay exactly these.
TEST(Packer, OutputOfEveryKindIsPinned) {
    testing_support::TempDir dir;
    WriteGame(dir);
    // The data contains zero bytes, which would end a plain C string early, so the length is
    // passed explicitly; data.bin needs the same.
    dir.Write("game/content/Assets/All/hero.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0", 44));
    dir.Write("game/content/Assets/All/hero.controller", R"({"defaultState":"idle","states":[{"name":"idle","clip":"i","length":1}]})");
    dir.Write("game/content/Assets/All/hero.skel", R"({"skins":["default"],"animations":[{"name":"run","duration":0.5}]})");
    dir.Write("game/content/Assets/All/boss.skel.json", R"({"skins":[]})");
    dir.Write("game/content/Assets/All/glow.mat", R"({"shader":"Unlit","textures":{"_MainTex":"Assets/All/pic.png"}})");
    dir.Write("game/content/Assets/All/pic.png", Png(4, 4));
    dir.Write("game/content/Assets/All/part.sprite", R"({"texture":"Assets/All/pic.png","rect":[0,0,2,2]})");
    dir.Write("game/content/Assets/All/door.prefab.json", R"({"name":"door"})");
    // Packing has to succeed even though these bytes are not an image.
    dir.Write("game/content/Assets/All/photo.JPG", "not really a jpeg");
    dir.Write("game/content/Assets/All/data.bin", std::string("\0\1\2", 3));
    // Sprites can also be listed one by one, relative to the atlas file. "../" is fine as long as
    // the result stays inside the game.
    dir.Write("game/content/Assets/Atlas/pick.spriteatlas", R"({"tag":"pick","sprites":["../All/pic.png","../Arts/textures/icons/b.png"]})");
    // Shares its file name with icons/b.png but has another size, and no bundle lists it.
    dir.Write("game/content/Assets/Arts/b.png", Png(3, 2));
    // Replaces WriteGame's description and has neither "ship" nor "update". The last two entries
    // give a kind that the stored name's extension does not suggest: a .atlas name for a
    // SpriteAtlas and a .mat name for a TextAsset.
    dir.Write("game/content/bundles.json", R"({
        "bundles": [
            {"name": "ab_lua", "scripts": "../Lua"},
            {"name": "ab_data", "tables": "../DataCfg/__csv"},
            {"name": "all", "assets": ["Assets/All", "Assets/Atlas/pick.spriteatlas",
                                       {"file": "Assets/Arts/textures/icons/icons.spriteatlas", "name": "Assets/i.atlas", "kind": "SpriteAtlas"},
                                       {"file": "Assets/Common/base.txt", "name": "Assets/base.mat", "kind": "TextAsset"}]}
        ]})");
    auto r = resources::Pack(Options(dir, "out"));
    ASSERT_TRUE(r.ok) << r.error;
    auto tree = Tree(dir / "out/version1.0/Android");
    // Each digest is taken over the stored bytes, so these lines cover the manifest and every
    // bundle in full. For the script and data bundles that means the encrypted form, which ties
    // the values to kKey as well as to the format and the order of assets.
    EXPECT_EQ(tree["version.txt"],
              "Android = e6795897b7ec4e53e57bd3b9f6915da8\n"
              "ab_lua = bad077e51196cfac22ee8a9b43990bcc\n"
              "ab_data = 0b9fc3bfc7cc8da5e98c2e86d28f8a40\n"
              "all = be8a9adc0ac11866ffc935e832c3f55a\n");
    // The file is written even though this description names no update file.
    EXPECT_EQ(resources::Md5Hex(tree["update.json"]), "a11b774f1b43c877894c5bc4fc0ceac3");
    EXPECT_EQ(resources::Md5Hex(tree["size.txt"]), "ae0d4f21080a9c2dca786ff0d92df817");
}

// A kind registered by another module packs through its own encoder and loads through its decoder.
TEST(Packer, AKindOfAnotherModulePacksWithItsOwnEncoder) {
    // The registry lasts as long as the process, so the static makes sure the kind is registered
    // once even when the test is repeated.
    static const bool registered = [] {
        AssetKindInfo k;
        k.id = AssetKind(77);
        k.name = "ReversedText";
        k.extensions = {".rev"};
        k.decode = [](const AssetDecodeContext& ctx, std::string&) -> AssetPtr {
            return std::make_shared<TextAsset>(ctx.name, std::string(ctx.data.rbegin(), ctx.data.rend()));
        };
        // Pack picks this kind by the .rev extension and stores what the encoder puts in stored:
        // "hello" becomes "olleh", and decode turns it round again.
        k.pack = [](const AssetPackContext& ctx, std::string& stored, std::string&) {
            stored.assign(ctx.source.rbegin(), ctx.source.rend());
            return true;
        };
        return AssetKinds::Register(std::move(k));
    }();
    ASSERT_TRUE(registered);
    testing_support::TempDir dir;
    dir.Write("game/content/Assets/t/hello.rev", "hello");
    dir.Write("game/content/bundles.json", R"({"bundles":[{"name":"rev","assets":["Assets/t"]}]})");
    auto r = resources::Pack(Options(dir, "out"));
    ASSERT_TRUE(r.ok) << r.error;
    auto b = AssetBundle::LoadFromFile((dir / "out/version1.0/Android/rev").string());
    ASSERT_TRUE(b);
    // Needed beside the text check: skipping only the encoder or only the decoder would give
    // "olleh", but skipping both would give "hello" too.
    EXPECT_EQ(b->GetAssetKind("Assets/t/hello.rev"), AssetKind(77));
    // The asset is found by its bare file name here, without folder or extension.
    auto text = AssetCast<TextAsset>(b->LoadAsset("hello"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "hello");  // reversed by the encoder, back by the decoder
}
