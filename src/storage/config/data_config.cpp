#include "storage/config/data_config.h"

#include <fstream>
#include <iterator>

#include "boot/config/ec_global.h"
#include "engine/log/log.h"
#include "lua/state/lua_state.h"
#include "util/text/format.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

namespace {

// The next line from `pos`: ends at LF, CR or CR LF; a final line needs no terminator, and text
// that ends with a terminator has no further empty line. Returns false at the end.
bool ReadLine(std::string_view text, size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    line = text.substr(pos, end - pos);
    if (end < text.size()) {
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        ++end;
    }
    pos = end;
    return true;
}

std::vector<std::string> Split(std::string_view line) {
    const auto pieces = util::text::Split(line, ',');
    return {pieces.begin(), pieces.end()};
}

std::vector<std::string> Failure(std::string message) { return {"", "", std::move(message)}; }

}  // namespace

DataConfigSource& DataConfig::Source() {
    static DataConfigSource source;
    return source;
}

int DataConfig::Mode() {
    const auto& s = Source();
    return s.resourceMode ? *s.resourceMode : static_cast<int>(LuaScriptLoader::GetResourceMode());
}

bool DataConfig::FromFolder() {
    const int mode = Mode();
    return mode == 0 || (mode == 2 && Source().realtimeConfig);
}

std::string DataConfig::Folder() {
    const auto& s = Source();
    return s.dataConfigPath.empty() ? ECGlobal::DataConfigPath() : s.dataConfigPath;
}

std::optional<std::string> DataConfig::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

std::string DataConfig::LoadDataTxt(const std::string& fileName) {
    if (fileName.empty()) return {};
    std::optional<std::string> text;
    if (FromFolder()) {
        std::string path = Folder() + fileName;
        for (char& c : path)
            if (c == '\\') c = '/';
        text = ReadFile(path);
    } else if (Source().loadAsset) {
        text = Source().loadAsset("Assets/Data/" + fileName);
    }
    if (!text) return {};
    return std::string(util::text::WithoutByteOrderMark(*text));
}

std::shared_ptr<DataConfig> DataConfig::CreateDataConfig(const std::string& fileName) {
    auto config = std::make_shared<DataConfig>();
    if (!config->LoadConfig(fileName)) return nullptr;
    return config;
}

bool DataConfig::LoadConfig(const std::string& configName) {
    if (configName.empty()) return false;
    mConfigName = configName;
    std::optional<std::string> text;
    if (FromFolder()) {
        text = ReadFile(Folder() + configName);
        if (!text) return false;
    } else {
        const std::string asset = "Assets/Data/" + configName;
        if (Source().loadAsset) text = Source().loadAsset(asset);
        if (!text) {
            engine::Log::Error(util::text::FormatText("读取配置文件失败 = {0}", asset));
            return false;
        }
    }
    const std::string_view body = util::text::WithoutByteOrderMark(*text);
    size_t pos = 0;
    std::string_view line;
    bool hasNames = ReadLine(body, pos, line) && ReadLine(body, pos, line) && ReadLine(body, pos, line);
    if (!hasNames) {
        engine::Log::Error("配置表中没有有效内容 " + mConfigName);
        return true;
    }
    LoadConfigKeys(line);
    LoadConfigData(body, pos);
    return true;
}

void DataConfig::LoadConfigKeys(std::string_view str) { mDataKeys = Split(str); }

void DataConfig::LoadConfigData(std::string_view text, size_t pos) {
    std::string_view line;
    while (ReadLine(text, pos, line)) mDataMap.push_back(Split(line));
}

std::vector<std::string> DataConfig::RowResult(const std::vector<std::string>& row) const {
    std::vector<std::string> out;
    out.reserve(mDataKeys.size() * 2);
    for (size_t i = 0; i < mDataKeys.size(); ++i) {
        out.push_back(mDataKeys[i]);
        out.push_back(i < row.size() ? row[i] : std::string());
    }
    return out;
}

std::vector<std::string> DataConfig::GetFullDataByIndex(int index) const {
    if (index >= 0 && index < GetCount()) return RowResult(mDataMap[static_cast<size_t>(index)]);
    return Failure(util::text::FormatText("索引超出数组范围 {0}, {1}", mConfigName, index));
}

std::vector<std::string> DataConfig::GetFullDataByColumnName(const std::string& colName,
                                                             const std::string& colValue) const {
    for (size_t col = 0; col < mDataKeys.size(); ++col) {
        if (mDataKeys[col] != colName) continue;
        for (const auto& row : mDataMap) {
            const std::string_view field = col < row.size() ? std::string_view(row[col]) : std::string_view();
            if (field == colValue) return RowResult(row);
        }
        break;
    }
    return Failure(util::text::FormatText("未找到数据 {0}, {1}, {2}", mConfigName, colName, colValue));
}
