/*
 * Computes an MD5 piece by piece in one OpenSSL digest context that the object owns and reuses for
 * each new digest.
 */
#include "resources/crypto/md5_stream.h"

#include <openssl/evp.h>

#include "util/text/hex.h"

namespace resources {

struct Md5Stream::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Md5Stream::Md5Stream() : impl_(std::make_unique<Impl>()) { Reset(); }
Md5Stream::~Md5Stream() = default;
// A moved-from stream has a null impl_, so it can only be destroyed or assigned to; Update, Reset
// and FinishHex would dereference null.
Md5Stream::Md5Stream(Md5Stream&&) noexcept = default;
Md5Stream& Md5Stream::operator=(Md5Stream&&) noexcept = default;

void Md5Stream::Reset() { EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr); }

void Md5Stream::Update(std::string_view bytes) { EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size()); }

std::string Md5Stream::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest, &n);
    Reset();
    return util::text::HexLower(std::string_view(reinterpret_cast<const char*>(digest), n));
}

}  // namespace resources
