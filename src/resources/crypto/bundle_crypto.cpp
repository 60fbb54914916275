/*
 * Encrypts and decrypts whole bundles with OpenSSL's AES, picking the cipher from the key's
 * length. AesEcbEncrypt and AesEcbDecrypt share one routine that writes to a separate output
 * string, while AesEcbDecryptInPlace works over the caller's buffer in chunks and checks the
 * padding itself. Failure is reported by returning false, with a reason if the caller passed an
 * error string.
 */
#include "resources/crypto/bundle_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "util/hash/md5.h"

namespace resources {

namespace {

const EVP_CIPHER* CipherFor(size_t keyLength) {
    switch (keyLength) {
        case 16: return EVP_aes_128_ecb();
        case 24: return EVP_aes_192_ecb();
        case 32: return EVP_aes_256_ecb();
        default: return nullptr;
    }
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// On failure out is left empty. Neither key nor in may view out's buffer, since the resize below
// can move it and the cipher writes over it.
bool Run(bool encrypt, std::string_view key, std::string_view in, std::string& out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        out.clear();
        return false;
    };
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (!cipher) return fail("the bundle key must be 16, 24 or 32 bytes long");
    if (!encrypt && (in.empty() || in.size() % 16 != 0)) return fail("encrypted bundle length is not a multiple of 16");
    // OpenSSL takes the length as an int, and the margin leaves room for the padding block.
    if (in.size() > size_t(INT_MAX) - 32) return fail("bundle too large");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return fail("cannot create a cipher context");
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
        return fail("cannot initialise the cipher");
    // Encryption adds 1 to 16 padding bytes: 20 bytes of input give 32, and 16 also give 32, so 16
    // spare bytes are enough. The last resize cuts out to what was written.
    out.resize(in.size() + 16);
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()), int(in.size())) != 1)
        return fail("cipher update failed");
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1)
        return fail(encrypt ? "cipher final failed" : "bad padding (wrong key or damaged bundle)");
    out.resize(size_t(n1) + size_t(n2));
    return true;
}

}  // namespace

bool AesEcbEncrypt(std::string_view key, std::string_view plain, std::string& out, std::string* error) {
    return Run(true, key, plain, out, error);
}

bool AesEcbDecrypt(std::string_view key, std::string_view cipher, std::string& out, std::string* error) {
    return Run(false, key, cipher, out, error);
}

bool AesEcbDecryptInPlace(std::string_view key, std::string& data, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (!cipher) return fail("the bundle key must be 16, 24 or 32 bytes long");
    if (data.empty() || data.size() % 16 != 0) return fail("encrypted bundle length is not a multiple of 16");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return fail("cannot create a cipher context");
    if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1)
        return fail("cannot initialise the cipher");
    // Padding is checked here, not by OpenSSL, which would hold the last block back and write it
    // behind the input.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    auto* p = reinterpret_cast<unsigned char*>(data.data());
    constexpr size_t kChunk = size_t(1) << 24;  // whole blocks, well inside int
    for (size_t done = 0; done < data.size();) {
        const size_t n = std::min(kChunk, data.size() - done);
        int out = 0;
        // With padding off, whole blocks give the same number of bytes back, so any other count
        // means the output no longer lines up with the input.
        if (EVP_DecryptUpdate(ctx.get(), p + done, &out, p + done, int(n)) != 1 || size_t(out) != n)
            return fail("cipher update failed");
        done += n;
    }
    const unsigned pad = p[data.size() - 1];
    // For 32 bytes ending in 5, bytes 27 to 31 must all be 5 and 27 bytes remain. The upper bound
    // also keeps the subtraction below from wrapping, as data holds at least 16 bytes.
    if (pad < 1 || pad > 16) return fail("bad padding (wrong key or damaged bundle)");
    for (size_t i = data.size() - pad; i < data.size(); ++i)
        if (p[i] != pad) return fail("bad padding (wrong key or damaged bundle)");
    data.erase(data.size() - pad);
    return true;
}

std::string Md5Hex(std::string_view bytes) { return util::hash::Md5Hex(bytes); }

void WipeKey(std::string& key) {
    // The bytes are overwritten before clear, which need not erase them, and OPENSSL_cleanse is
    // used because a plain memset could be optimized away.
    if (!key.empty()) OPENSSL_cleanse(key.data(), key.size());
    key.clear();
}

}  // namespace resources
