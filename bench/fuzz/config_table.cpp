// libFuzzer target: configuration tables (comma-separated texts of the data bundle) through DataConfig.
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "storage/config/data_config.h"

ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzzsupport::View(data, size));
    DataConfigSource& source = DataConfig::Source();
    source.resourceMode = 1;  // Internet: tables come from the data bundle
    source.loadAsset = [&text](const std::string&) { return std::optional<std::string>(text); };
    auto table = DataConfig::CreateDataConfig("fuzz.csv");
    if (!table) return 0;
    for (int i : {-1, 0, 1, table->GetCount() - 1, table->GetCount()}) table->GetFullDataByIndex(i);
    if (!table->mDataKeys.empty()) {
        table->GetFullDataByColumnName(table->mDataKeys.front(), "1");
        table->GetFullDataByColumnName(table->mDataKeys.back(), "");
    }
    table->GetFullDataByColumnName("no such column", "x");
    return 0;
}
