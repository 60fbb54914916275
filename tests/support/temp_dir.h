#pragma once
// A fresh folder under the system temp folder, removed with everything in it when the object dies.
#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

    // Writes a file (creating folders) and returns its path.
    std::filesystem::path Write(const std::string& rel, const std::string& content) const;
    static std::string Read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

// Writes a file (creating its folders) and returns its path.
std::filesystem::path WriteFile(const std::filesystem::path& file, const std::string& content);

// The project's source folder (for fixtures under content/ and tests/).
std::filesystem::path SourceDir();

}  // namespace testing_support
