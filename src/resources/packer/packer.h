#pragma once
// The bundle packer behind `ecshell pack`: turns a content folder into the resource-server tree.
//
// The content folder holds a bundle description, bundles.json:
//
//   {
//     "update": "update.json",                  start-up configuration template (optional)
//     "ship": ["ab_lua", "ab_data"],            bundles of the shipped copy (optional; default all)
//     "bundles": [
//       {"name": "ab_lua",  "scripts": "../Lua"},            every *.lua -> "Assets/Lua/<path>.txt"
//       {"name": "ab_data", "tables": "../DataCfg/__csv"},   every file  -> "Assets/Data/<path>"
//                                            ("optional": true: a missing folder packs an empty bundle)
//       {"name": "ui/main", "assets": ["Assets/Prefabs/ui", "Assets/Audio/click.wav"],
//        "dependencies": ["textures/icons"], "variant": ""},
//       {"name": "textures/icons", "assets": [{"file": "Assets/x.json", "name": "Assets/y", "kind": "TextAsset"}]}
//     ]
//   }
//
// A bundle with a "variant" is named "<name>.<variant>" (file, manifest and dependencies alike).
// Bundle names are keys of version.txt and size.txt: no "=", line breaks, white space at the ends,
// "." or ".." parts, and none of version.txt, version.txt.sig, size.txt, update.json or the platform
// name.
// Paths are relative to the content folder and may not leave the game folder (the content folder's
// parent). An "assets" entry is a file or a folder (taken recursively); the asset's name is its path
// relative to the content folder. The kind follows the file ending, as the registered asset kinds
// say (engine/assets/asset_kinds.h: .png/.jpg Texture2D, .sprite Sprite, .spriteatlas SpriteAtlas,
// .prefab ObjectTemplate, .wav AudioClip, .controller AnimatorController, .skel SkeletonData, .mat
// Material, ...), anything else TextAsset; an object entry may name the kind. Each kind's encoder
// makes the stored bytes (a sprite atlas source becomes one page, sprite_atlas.h); files it reads
// beside the source stay inside the game folder too.
//
// Output, under the output folder:
//   version<Version>/<Platform>/     the resource-server tree: every bundle (names with "/" in
//                                    sub-folders), the manifest bundle named <Platform> (asset
//                                    "AssetBundleManifest"), version.txt (MD5 of each file as stored),
//                                    size.txt (bytes), update.json (the template with version_md5),
//                                    with a signing key also version.txt.sig (resources/signing)
//   StreamingAssets/<Platform>/      the copy for the read-only data folder (a game folder's
//                                    StreamingAssets/, or readOnlyDataDir): version.txt and the
//                                    shipped bundles (the manifest always)
// The script and data bundles are AES-ECB/PKCS7 encrypted with the given key. The same input gives
// byte-identical output. The output is built aside and moved into place, so a failed pack leaves the
// previous output untouched.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace resources {

struct PackOptions {
    std::filesystem::path contentDir;
    std::filesystem::path outputDir;
    std::string platform = "Android";
    std::string version = "1.0";
    std::string secret;  // the bundle key; never logged or written
    std::string luaBundle = "ab_lua";
    std::string dataBundle = "ab_data";
    std::string descriptionFile = "bundles.json";
    // Where the shipped copy goes (its <Platform>/ folder); empty: <outputDir>/StreamingAssets.
    std::filesystem::path readOnlyDataDir;
    // PEM Ed25519 private key; when set, version.txt.sig signs the server's version.txt. Never logged.
    std::string signingKey;
};

struct PackedFile {
    std::string name;  // relative name under the platform folder
    std::string md5;
    uint64_t size = 0;
    size_t assets = 0;
    bool encrypted = false;
};

struct PackResult {
    bool ok = false;
    std::string error;
    std::vector<PackedFile> files;  // in version.txt order: the manifest first, then the bundles
    std::filesystem::path serverDir;
    std::filesystem::path shippedDir;
    std::string versionMd5;
    std::string publicKeyHex;  // of the signing key, when there is one
};

PackResult Pack(const PackOptions& options);

// The key-value text of version.txt and size.txt (QZLanguage's format): "key = value" and a line
// feed per entry.
std::string WriteKeyValueText(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace resources
