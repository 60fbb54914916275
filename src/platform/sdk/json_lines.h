#pragma once
// A JSON-lines record file of a desktop stand-in: each Append writes one line (one JSON object) and
// hands it to the system at once, so a crash loses nothing written before it. Members whose names
// name a secret (engine::IsSecretName) are written as "***", at any depth.
#include <string>

#include <nlohmann/json.hpp>

namespace platform_sdk {

class JsonLinesFile {
public:
    explicit JsonLinesFile(std::string path) : path_(std::move(path)) {}
    // False (and logs once per file) when the line cannot be written.
    bool Append(nlohmann::ordered_json record);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool warned_ = false;
};

}  // namespace platform_sdk
