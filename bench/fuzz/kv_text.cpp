// libFuzzer target: key-value texts (version.txt, size.txt, language tables) through QZLanguage.
#include <cstdlib>

#include "fuzz_support.h"
#include "localization/qz_language.h"

ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzzsupport::View(data, size));
    QZLanguage table;
    table.Load(std::optional<std::string_view>(text));
    const std::string written = table.GetFormatString();
    QZLanguage again{std::optional<std::string_view>(written)};
    if (!table.Diff(again).empty()) std::abort();  // what was read writes back the same
    for (const char* key : {"version", "ab_lua", "", "重试"}) table.Get(key, {"1", "2"});
    return 0;
}
