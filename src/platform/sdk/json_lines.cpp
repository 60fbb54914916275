/*
 * Appends a JSON object to a file as one line, masking secret members in its own copy first, and
 * opens and closes the file on each call so that no handle is held in between.
 */
#include "platform/sdk/json_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/app/application.h"
#include "engine/log/log.h"

namespace platform_sdk {

namespace {

void Redact(nlohmann::ordered_json& node) {
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            // The whole value is replaced, even an object or array, so nothing below a secret name
            // needs a visit.
            if (engine::IsSecretName(it.key())) {
                *it = "***";
            } else {
                Redact(*it);
            }
        }
    } else if (node.is_array()) {
        for (auto& element : node) Redact(element);
    }
}

}  // namespace

bool JsonLinesFile::Append(nlohmann::ordered_json record) {
    Redact(record);
    // Invalid UTF-8 is written as the replacement character; the default handler would throw.
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    std::error_code ec;
    auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    // One write of the whole line: O_APPEND keeps lines whole even with several writers.
    if (ok) ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // Saved before close, which may change errno.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!ok && !warned_) {
        warned_ = true;
        engine::Log::Warning(path_ + ": cannot write: " + std::strerror(err));
    }
    return ok;
}

}  // namespace platform_sdk
