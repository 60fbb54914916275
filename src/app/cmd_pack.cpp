/*
 * Registers the pack subcommand, which turns command-line options into resources::PackOptions,
 * runs resources::Pack and prints what was built. Options are parsed into a shared PackArgs, and
 * the returned closure fills in defaults, loads the optional signing key and registers the
 * engine's asset kinds before packing. The bundle secret and signing key live in the options only
 * as long as packing needs them and are wiped before the result is reported.
 */
#include <filesystem>
#include <iostream>

#include "app/command.h"
#include "boot/config/ec_global.h"
#include "engine/registration/register_all.h"
#include "resources/crypto/bundle_crypto.h"
#include "resources/packer/packer.h"
#include "util/file/read_file.h"

namespace {

// An empty string means the option was not given. The closure replaces an empty content or version
// with its default, skips signing for an empty sign, and passes an empty shipped on unchanged.
struct PackArgs {
    std::string content;
    std::string out;
    std::string platform = "Android";
    std::string version;
    std::string shipped;
    std::string sign;
};

}  // namespace

ECS_COMMAND("pack", "Build the bundles and resource-server files from a content folder", [](CLI::App& sub) {
    // Parsing fills these fields after this lambda returns, so the closure shares ownership of
    // them.
    auto args = std::make_shared<PackArgs>();
    sub.add_option("content", args->content, "content folder with bundles.json (default: the demo's)");
    sub.add_option("-o,--out", args->out, "output folder (gets version<V>/<Platform>/ and StreamingAssets/<Platform>/)")
        ->required();
    sub.add_option("--shipped", args->shipped, "read-only data folder for the shipped copy (default: OUT/StreamingAssets)");
    sub.add_option("--platform", args->platform, "platform folder and manifest name (one name)")->capture_default_str();
    sub.add_option("--version", args->version, "application version, one name (default: ECGlobal.Version)");
    sub.add_option("--sign", args->sign,
                   "Ed25519 private key (PEM) to sign version.txt with: writes version.txt.sig and prints the "
                   "public key for the setting update.publicKey")
        ->check(CLI::ExistingFile);
    return [args] {
        resources::PackOptions o;
        o.contentDir = args->content.empty() ? std::filesystem::path(app::ContentDir()) / "demo" / "content"
                                             : std::filesystem::path(args->content);
        o.outputDir = args->out;
        o.readOnlyDataDir = args->shipped;
        o.platform = args->platform;
        // The bundle names and secret below come from the same ECGlobal settings as this default
        // version, and no option overrides them.
        o.version = args->version.empty() ? ECGlobal::Version : args->version;
        o.luaBundle = ECGlobal::m_luaAssetBundle;
        o.dataBundle = ECGlobal::m_dataAssetBundle;
        o.secret = ECGlobal::AssetBundlesSecret();
        if (!args->sign.empty()) {
            std::string error;
            // The PEM text goes straight into the options, so there is no second copy in this
            // function to wipe.
            if (!util::file::ReadWholeFile(args->sign, o.signingKey, &error)) {
                std::cerr << "ecshell pack: " << error << "\n";
                // This return bypasses the wipes after Pack, so the secret already loaded above
                // has to be cleared here.
                resources::WipeKey(o.secret);
                return 1;
            }
        }
        // Has to come before Pack, so that the engine modules' asset kinds are known when the
        // content is packed.
        engine::RegisterEngineAssetKinds();  // the asset kinds of the engine modules (clips, ...)
        auto result = resources::Pack(o);
        // Wiping before looking at the result covers both the failure return and the success path.
        resources::WipeKey(o.secret);
        resources::WipeKey(o.signingKey);
        if (!result.ok) {
            std::cerr << "ecshell pack: " << result.error << "\n";
            return 1;
        }
        for (const auto& f : result.files)
            std::cout << f.name << "  " << f.size << " bytes  " << f.assets << " assets  " << f.md5
                      << (f.encrypted ? "  encrypted" : "") << "\n";
        std::cout << "server tree: " << result.serverDir.string() << "\n"
                  << "shipped copy: " << result.shippedDir.string() << "\n"
                  << "version_md5: " << result.versionMd5 << "\n";
        // Printed only when the result carries a public key; the hex string is the value to put
        // into update.publicKey.
        if (!result.publicKeyHex.empty())
            std::cout << "signed: version.txt.sig; update.publicKey: " << result.publicKeyHex << "\n";
        return 0;
    };
});
