#pragma once
// Encryption of the script and data bundles: the whole bundle file is AES (128, 192 or 256 bits by
// the key's length: 16, 24 or 32 bytes) in ECB mode with PKCS#7 padding, no IV, no header. And MD5
// of file contents as 32 lowercase hexadecimal characters.
//
// Keys are taken as views and copied only into OpenSSL's context, which is wiped when freed; callers
// should wipe their own copies with WipeKey().
#include <string>
#include <string_view>

namespace resources {

// False (with `error` set, never mentioning the key) when the key length is not 16, 24 or 32.
bool AesEcbEncrypt(std::string_view key, std::string_view plain, std::string& out, std::string* error = nullptr);
// False when the key length is wrong, the input is not a whole number of blocks, or the padding is
// bad (a wrong key or a damaged file).
bool AesEcbDecrypt(std::string_view key, std::string_view cipher, std::string& out, std::string* error = nullptr);

// Decrypts data in place and cuts it to the plain length: no second buffer. The same failures as
// AesEcbDecrypt; on failure data is left partly decrypted (callers drop it).
bool AesEcbDecryptInPlace(std::string_view key, std::string& data, std::string* error = nullptr);

// MD5: 32 lowercase hexadecimal digits (util::hash::Md5Hex, as Utility::MD5).
std::string Md5Hex(std::string_view bytes);

// Overwrites a key held in a string and empties it.
void WipeKey(std::string& key);

}  // namespace resources
