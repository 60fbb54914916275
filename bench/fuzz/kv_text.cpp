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
    // What was read writes back the same (but a first key that is itself a byte-order mark is read
    // back as the mark of the text).
    const bool bomKey = !table.empty() && table.entries().front().first.rfind("\xEF\xBB\xBF", 0) == 0;
    if (!bomKey && !table.Diff(again).empty()) std::abort();
    for (const char* key : {"version", "ab_lua", "", "重试"}) table.Get(key, {"1", "2"});
    return 0;
}
