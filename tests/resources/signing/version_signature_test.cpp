// Ed25519 signatures of the version file, and the packer's signed output.
#include "resources/signing/version_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "resources/packer/packer.h"
#include "temp_dir.h"
#include "util/file/read_file.h"

namespace fs = std::filesystem;

namespace {

struct KeyPair {
    std::string privatePem, publicHex;
};

KeyPair NewKey() {
    KeyPair k;
    std::string error;
    EXPECT_TRUE(resources::GenerateEd25519Key(k.privatePem, &error)) << error;
    EXPECT_TRUE(resources::Ed25519PublicKeyHex(k.privatePem, k.publicHex, &error)) << error;
    return k;
}

const std::string kVersion = "Android = 0123456789abcdef0123456789abcdef\nab_lua = fedcba9876543210fedcba9876543210\n";

TEST(VersionSignature, SignedTextVerifiesAndAnyChangeIsRefused) {
    const KeyPair key = NewKey();
    ASSERT_EQ(key.publicHex.size(), 64u);
    std::string sig, error;
    ASSERT_TRUE(resources::SignEd25519(key.privatePem, kVersion, sig, &error)) << error;
    EXPECT_EQ(sig.size(), 129u);  // 128 digits and a line feed
    EXPECT_TRUE(resources::VerifyEd25519(key.publicHex, kVersion, sig, &error)) << error;
    // White space around the digits (a CR LF file, a missing line feed) is fine.
    EXPECT_TRUE(resources::VerifyEd25519(key.publicHex, kVersion, "  " + sig.substr(0, 128) + "\r\n", &error));

    std::string changed = kVersion;
    changed[10] = '1';
    EXPECT_FALSE(resources::VerifyEd25519(key.publicHex, changed, sig, &error));
    EXPECT_EQ(error, "the signature does not match the version file");
    EXPECT_FALSE(resources::VerifyEd25519(NewKey().publicHex, kVersion, sig, &error));  // another publisher
    std::string flipped = sig;
    flipped[0] = flipped[0] == '0' ? '1' : '0';
    EXPECT_FALSE(resources::VerifyEd25519(key.publicHex, kVersion, flipped, &error));
}

TEST(VersionSignature, MalformedKeysAndSignatureFilesAreNamed) {
    const KeyPair key = NewKey();
    std::string sig, error;
    ASSERT_TRUE(resources::SignEd25519(key.privatePem, kVersion, sig, &error));
    struct Case {
        std::string publicKey, signature, error;
    };
    const Case cases[] = {
        {key.publicHex, "", "the signature file does not hold 128 hexadecimal digits"},
        {key.publicHex, sig.substr(0, 126), "the signature file does not hold 128 hexadecimal digits"},
        {key.publicHex, "zz" + sig.substr(2), "the signature file does not hold 128 hexadecimal digits"},
        {key.publicHex, "<html>404</html>", "the signature file does not hold 128 hexadecimal digits"},
        {"", sig, "the public key is neither 64 hexadecimal digits nor PEM text"},
        {key.publicHex.substr(2), sig, "the public key is neither 64 hexadecimal digits nor PEM text"},
        {"-----BEGIN PUBLIC KEY-----\nnonsense\n-----END PUBLIC KEY-----\n", sig,
         "the public key is not a PEM public key"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(resources::VerifyEd25519(c.publicKey, kVersion, c.signature, &error)) << c.signature;
        EXPECT_EQ(error, c.error) << c.publicKey << " / " << c.signature;
    }
    EXPECT_FALSE(resources::SignEd25519("not a key", kVersion, sig, &error));
    EXPECT_EQ(error, "the signing key is not a PEM private key");
}

TEST(VersionSignature, UpdateCheckDecision) {
    const KeyPair key = NewKey();
    std::string sig, why;
    ASSERT_TRUE(resources::SignEd25519(key.privatePem, kVersion, sig, &why));
    EXPECT_TRUE(resources::AcceptVersionFile("", kVersion, std::nullopt, &why));  // no key: nothing checked
    EXPECT_TRUE(resources::AcceptVersionFile(key.publicHex, kVersion, sig, &why));
    EXPECT_FALSE(resources::AcceptVersionFile(key.publicHex, kVersion, std::nullopt, &why));
    EXPECT_EQ(why, "version文件签名校验失败, 本次不更新资源: the signature file could not be fetched");
    EXPECT_FALSE(resources::AcceptVersionFile(key.publicHex, kVersion + "evil = 1\n", sig, &why));
    EXPECT_EQ(why, "version文件签名校验失败, 本次不更新资源: the signature does not match the version file");
}

TEST(VersionSignature, PemPublicKeyIsAccepted) {
    // The SubjectPublicKeyInfo of an Ed25519 key is a fixed 12-byte prefix and the raw key.
    const KeyPair key = NewKey();
    std::string der("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
    for (size_t i = 0; i < 64; i += 2) der += char(std::stoi(key.publicHex.substr(i, 2), nullptr, 16));
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body;
    for (size_t i = 0; i < der.size(); i += 3) {
        const size_t n = std::min<size_t>(3, der.size() - i);
        unsigned v = 0;
        for (size_t j = 0; j < 3; ++j) v = v << 8 | (j < n ? (unsigned char)der[i + j] : 0u);
        for (size_t j = 0; j < 4; ++j) body += j <= n ? b64[(v >> (18 - 6 * j)) & 63] : '=';
    }
    const std::string pem = "-----BEGIN PUBLIC KEY-----\n" + body + "\n-----END PUBLIC KEY-----\n";
    std::string sig, error;
    ASSERT_TRUE(resources::SignEd25519(key.privatePem, kVersion, sig, &error));
    EXPECT_TRUE(resources::VerifyEd25519(pem, kVersion, sig, &error)) << error;
}

TEST(VersionSignature, PackerSignsTheServersVersionFile) {
    testing_support::TempDir tmp;
    const fs::path content = tmp.path() / "game" / "content";
    fs::create_directories(content);
    fs::create_directories(tmp.path() / "game" / "Lua");
    std::ofstream(tmp.path() / "game" / "Lua" / "main.lua") << "print('hi')\n";
    std::ofstream(content / "bundles.json") << R"({"bundles":[{"name":"ab_lua","scripts":"../Lua"}]})";
    const KeyPair key = NewKey();
    resources::PackOptions o;
    o.contentDir = content;
    o.outputDir = tmp.path() / "out";
    o.secret = "1357246897538642";
    o.signingKey = key.privatePem;
    const auto result = resources::Pack(o);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.publicKeyHex, key.publicHex);
    std::string version, sig, error;
    ASSERT_TRUE(util::file::ReadWholeFile(result.serverDir / "version.txt", version, &error)) << error;
    ASSERT_TRUE(util::file::ReadWholeFile(result.serverDir / "version.txt.sig", sig, &error)) << error;
    EXPECT_TRUE(resources::VerifyEd25519(key.publicHex, version, sig, &error)) << error;
    EXPECT_FALSE(fs::exists(result.shippedDir / "version.txt.sig"));  // nothing checks the shipped copy

    // A bad key fails the pack and leaves the earlier output as it was.
    o.signingKey = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    const auto bad = resources::Pack(o);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "the signing key is not a PEM private key");
    std::string sigAfter;
    ASSERT_TRUE(util::file::ReadWholeFile(result.serverDir / "version.txt.sig", sigAfter, &error));
    EXPECT_EQ(sigAfter, sig);
}

}  // namespace
