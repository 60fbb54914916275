/*
 * Hashes the bytes with one OpenSSL EVP call, then converts as many digest bytes as it reports to
 * lowercase hex.
 */
#include "util/hash/md5.h"

#include <openssl/evp.h>

#include "util/text/hex.h"

namespace util::hash {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
    std::string out;
    util::text::AppendHexLower(out, digest, len);
    return out;
}

}  // namespace util::hash
