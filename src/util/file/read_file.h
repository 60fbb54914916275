#pragma once
// Whole-file reads. The error texts name the file and say why ("cannot read /a/b.json: No such file
// or directory", "cannot read /a/b: it is a folder").
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace util::file {

// The whole content of a file into `out`. False with `error` (when given) when it cannot be read;
// `out` is then left as it was.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* error = nullptr);

// The same as bytes; raises std::filesystem::filesystem_error when the file cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

}  // namespace util::file
