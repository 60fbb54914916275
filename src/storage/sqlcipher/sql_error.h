#pragma once
// Errors the database layer raises to its callers (a Lua error for a script).
#include <stdexcept>
#include <string>

namespace storage {

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const std::string& message, int code = 1) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }  // the library's result code, or 1 (SQLITE_ERROR)

private:
    int code_;
};

}  // namespace storage
