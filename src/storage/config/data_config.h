#pragma once
// One comma-separated configuration table: lines 1 and 2 ignored, line 3 the column names, every
// further line a row. No quoting, no trimming; all values are texts. Loaded once, never changed.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Where tables come from.
struct DataConfigSource {
    // ResourceMode value: Local 0, Internet 1, LocalSimulate 2. Unset: the process's current
    // resource mode (ECGlobal::m_LoadResourcesMode), the one the scripts are loaded by.
    std::optional<int> resourceMode;
    // ResourcesManager.m_ReaktimeConfig: in LocalSimulate, read loose files instead of the bundle.
    bool realtimeConfig = false;
    // The folder of loose tables, ending in "/"; empty: ECGlobal::DataConfigPath().
    std::string dataConfigPath;
    // LoadAssetSync of a text asset ("Assets/Data/" + file name) from the data bundle
    // (ECGlobal.m_dataAssetBundle); nullopt when the asset or the bundle is missing.
    std::function<std::optional<std::string>(const std::string& assetName)> loadAsset;
};

class DataConfig {
public:
    static DataConfigSource& Source();

    // A file name that is absolute or has a ".." part ("/" or "\\" separated) leaves the tables
    // folder: refused with a warning, read as an absent table. So is a folder of that name.
    static std::string LoadDataTxt(const std::string& fileName);
    static std::shared_ptr<DataConfig> CreateDataConfig(const std::string& fileName);

    bool LoadConfig(const std::string& configName);
    void LoadConfigKeys(std::string_view str);
    // Reads every remaining line of `text` from `pos` as a row.
    void LoadConfigData(std::string_view text, size_t pos);

    int GetCount() const { return static_cast<int>(mDataMap.size()); }
    // Column name 1, value 1, column name 2, value 2, ...; fields a row lacks are empty texts.
    // Failure: two empty texts and a message.
    std::vector<std::string> GetFullDataByIndex(int index) const;
    // The first matching row, found through an index of the column built on its first lookup.
    std::vector<std::string> GetFullDataByColumnName(const std::string& colName, const std::string& colValue) const;

    std::string mConfigName;
    std::vector<std::string> mDataKeys;
    std::vector<std::vector<std::string>> mDataMap;

private:
    // Per column position: each value's first row. Cleared when rows are loaded.
    mutable std::unordered_map<size_t, std::unordered_map<std::string, size_t>> columnIndex_;

    std::vector<std::string> RowResult(const std::vector<std::string>& row) const;
    static bool FromFolder();
    static int Mode();
    static std::string Folder();
    static std::optional<std::string> ReadFile(const std::string& path);
};
