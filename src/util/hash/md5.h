#pragma once
// MD5 digests (OpenSSL), as the shell writes them: 32 lowercase hexadecimal digits.
#include <string>
#include <string_view>

namespace util::hash {

std::string Md5Hex(std::string_view bytes);

}  // namespace util::hash
