/*
 * Gives tests a private folder on disk and small helpers to write and read files byte for byte.
 * The constructor claims a new folder and the destructor removes it, so a path taken from a
 * TempDir is valid only during that object's life.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto p = base / ("ecshell-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        // Returns false when the folder already exists, so a name clash leads to another random
        // number and never to sharing a folder.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps filesystem errors from being thrown out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& rel, const std::string& content) const {
    return WriteFile(path_ / rel, content);
}

std::filesystem::path WriteFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream f(file, std::ios::binary);
    f << content;
    return file;
}

std::string TempDir::Read(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::filesystem::path SourceDir() {
    // The environment variable wins over the path compiled in.
    if (const char* s = std::getenv("ECS_SOURCE_DIR")) return s;
    return ECS_TEST_SOURCE_DIR;
}

}  // namespace testing_support
