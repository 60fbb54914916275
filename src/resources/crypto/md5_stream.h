#pragma once
// MD5 over data that arrives in pieces (OpenSSL EVP).
#include <memory>
#include <string>
#include <string_view>

namespace resources {

class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(Md5Stream&&) noexcept;
    Md5Stream& operator=(Md5Stream&&) noexcept;

    void Update(std::string_view bytes);
    // 32 lowercase hexadecimal digits; the stream starts over afterwards.
    std::string FinishHex();
    void Reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace resources
