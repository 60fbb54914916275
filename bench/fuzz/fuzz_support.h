#pragma once
// Shared by the fuzz targets: a quiet log and the input as text.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/log/log.h"

namespace fuzzsupport {

inline std::string_view View(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzsupport

// Every target logs its rejections; the console would only slow the fuzzer down.
#define ECS_FUZZ_QUIET_LOG                                   \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {     \
        engine::Log::SetConsole(false);                      \
        return 0;                                            \
    }
