/*
 * Signs text with an Ed25519 key and checks such signatures, with keys and signatures passed as
 * text. Keys are first turned into OpenSSL objects by ReadPrivateKey or ReadPublicKey, which also
 * reject other key types, so the signing and checking code can rely on fixed sizes. Failures go
 * through Fail, which sets the message and empties OpenSSL's error queue. AcceptVersionFile sits
 * on top and turns the check into a yes or no for the update.
 */
#include "resources/signing/version_signature.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "util/text/hex.h"

namespace resources {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// OpenSSL keeps errors in a queue per thread; clearing it stops a failure here from showing up in
// a later, unrelated OpenSSL call. The result is always false, so callers can return it directly.
bool Fail(std::string* error, std::string text) {
    ERR_clear_error();
    if (error) *error = std::move(text);
    return false;
}

std::string_view TrimAscii(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly `bytes` bytes written as hexadecimal digits.
bool ParseHex(std::string_view text, size_t bytes, std::string& out) {
    // The length must match exactly: 32 bytes need 64 digits, with no prefix or spaces. On a bad
    // digit out is left partly filled, so callers use it only after true.
    if (text.size() != bytes * 2) return false;
    out.assign(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For example "4f" gives 4 and 15, and 4 * 16 + 15 = 79.
        out[i] = char(hi * 16 + lo);
    }
    return true;
}

Pkey ReadPrivateKey(std::string_view pem, std::string* error) {
    // The BIO reads the caller's memory without copying it, so pem must stay valid until the key
    // has been parsed.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) {
        Fail(error, "the signing key is not a PEM private key");
        return nullptr;
    }
    // A PEM private key may be of another type, such as RSA, which parses well but does not give
    // 64-byte signatures.
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        Fail(error, "the signing key is not an Ed25519 key");
        return nullptr;
    }
    return key;
}

Pkey ReadPublicKey(std::string_view text, std::string* error) {
    text = TrimAscii(text);
    // The start of the trimmed text picks the format: a PEM header leads to the PEM reader,
    // anything else must be hexadecimal digits. Other PEM blocks, such as a private key, also come
    // this way and are refused by the reader.
    if (text.starts_with("-----BEGIN")) {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), int(text.size())));
        Pkey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        if (!key) {
            Fail(error, "the public key is not a PEM public key");
            return nullptr;
        }
        if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
            Fail(error, "the public key is not an Ed25519 key");
            return nullptr;
        }
        return key;
    }
    std::string raw;
    if (!ParseHex(text, kKeyBytes, raw)) {
        Fail(error, "the public key is neither 64 hexadecimal digits nor PEM text");
        return nullptr;
    }
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
    if (!key) Fail(error, "the public key is not a valid Ed25519 key");
    return key;
}

}  // namespace

std::string SignatureFileName(std::string_view versionFileName) { return std::string(versionFileName) + ".sig"; }

bool SignEd25519(std::string_view privateKeyPem, std::string_view message, std::string& signatureText,
                 std::string* error) {
    Pkey key = ReadPrivateKey(privateKeyPem, error);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char sig[kSignatureBytes];
    size_t sigLen = sizeof sig;
    // Ed25519 hashes internally and works in one step, so no digest is named and the whole message
    // goes into a single call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        sigLen != kSignatureBytes)
        return Fail(error, "signing failed");
    // The output is touched only after signing has succeeded. The 64 bytes become 128 digits, and
    // the line feed makes 129 characters.
    signatureText.clear();
    util::text::AppendHexLower(signatureText, sig, sigLen);
    signatureText += '\n';
    return true;
}

// The public half is derived from the private key, and the 64 digits written here are a form that
// ReadPublicKey accepts.
bool Ed25519PublicKeyHex(std::string_view privateKeyPem, std::string& publicHex, std::string* error) {
    Pkey key = ReadPrivateKey(privateKeyPem, error);
    if (!key) return false;
    unsigned char raw[kKeyBytes];
    size_t len = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &len) != 1 || len != kKeyBytes)
        return Fail(error, "cannot read the public key");
    publicHex.clear();
    util::text::AppendHexLower(publicHex, raw, len);
    return true;
}

bool GenerateEd25519Key(std::string& privateKeyPem, std::string* error) {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) return Fail(error, "cannot make an Ed25519 key");
    // A secure-memory BIO wipes its buffer when it is freed. The PEM text is written without a
    // cipher, so the caller's copy is an unencrypted key.
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_secmem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return Fail(error, "cannot write the key");
    char* data = nullptr;
    // The data pointer belongs to the BIO, so the text is copied out before the BIO goes out of
    // scope.
    const long n = BIO_get_mem_data(bio.get(), &data);
    privateKeyPem.assign(data, size_t(n));
    return true;
}

bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signatureText,
                   std::string* error) {
    Pkey key = ReadPublicKey(publicKey, error);
    if (!key) return false;
    std::string sig;
    // Trimming lets the line feed that SignEd25519 writes pass; digits of either case are
    // accepted.
    if (!ParseHex(TrimAscii(signatureText), kSignatureBytes, sig))
        return Fail(error, "the signature file does not hold 128 hexadecimal digits");
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Fail(error, "cannot check the signature");
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                                    reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // EVP_DigestVerify returns 1 for a match, 0 for a mismatch and possibly a negative value for
    // other errors, so the test must be against 1 and not merely for non-zero.
    if (ok != 1) return Fail(error, "the signature does not match the version file");
    ERR_clear_error();
    return true;
}

bool AcceptVersionFile(std::string_view publicKey, std::string_view versionText,
                       const std::optional<std::string>& signatureText, std::string* why) {
    // A key of nothing but white space counts as empty and turns the check off.
    if (TrimAscii(publicKey).empty()) return true;
    std::string error;
    // Once a key is set, a signature that could not be fetched refuses the version file just as a
    // wrong one does.
    if (!signatureText)
        error = "the signature file could not be fetched";
    else if (VerifyEd25519(publicKey, versionText, *signatureText, &error))
        return true;
    if (why) *why = "version文件签名校验失败, 本次不更新资源: " + error;
    return false;
}

}  // namespace resources
