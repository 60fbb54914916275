/*
 * Parses comma-separated tables into keys and rows, and answers lookups with flat lists of names
 * and values. LoadConfig fetches the text from a loose file or the loadAsset callback, gives the
 * third line to LoadConfigKeys and passes the reading position on to LoadConfigData. Lookups by
 * index or column value then answer through RowResult, or Failure when nothing matches. The source
 * settings are shared by the process, so they must be set before a table is loaded.
 */
#include "storage/config/data_config.h"

#include <filesystem>

#include "boot/config/ec_global.h"
#include "engine/log/log.h"
#include "util/file/read_file.h"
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
        // CR LF counts as one terminator: for "a\r\nb" the first call yields "a" and moves pos to
        // 3, the second yields "b" and moves it to 4, the third returns false. Otherwise the LF
        // would read as an extra empty line.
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

// A table name stays inside the tables folder: relative, no ".." part ("/" and "\\" both
// separate parts), no NUL. Anything else is refused with a warning and reads as absent.
bool InsideTables(std::string_view name) {
    bool ok = !name.empty() && name.front() != '/' && name.front() != '\\' && name.find('\0') == std::string_view::npos;
    // Compares whole parts, so "a..b" passes while "a/.." is refused at its second part, which
    // starts at 2. The last part ends at the name's length, and start then moves past it and ends
    // the loop.
    for (size_t start = 0; ok && start <= name.size();) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") ok = false;
        start = end + 1;
    }
    if (!ok) engine::Log::Warning("DataConfig: the table name leaves the tables folder: " + std::string(name));
    return ok;
}

}  // namespace

DataConfigSource& DataConfig::Source() {
    static DataConfigSource source;
    return source;
}

int DataConfig::Mode() {
    const auto& s = Source();
    return s.resourceMode ? *s.resourceMode : static_cast<int>(ECGlobal::m_LoadResourcesMode);
}

// Mode 0 reads loose files whatever the flag says, mode 2 only with realtimeConfig set; other
// values, 1 included, go through loadAsset.
bool DataConfig::FromFolder() {
    const int mode = Mode();
    return mode == 0 || (mode == 2 && Source().realtimeConfig);
}

std::string DataConfig::Folder() {
    const auto& s = Source();
    return s.dataConfigPath.empty() ? ECGlobal::DataConfigPath() : s.dataConfigPath;
}

std::optional<std::string> DataConfig::ReadFile(const std::string& path) {
    // Only a file is a table: a folder (or anything else) of that name is an absent table.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::string text;
    if (!util::file::ReadWholeFile(path, text)) return std::nullopt;
    return text;
}

// Returns the text unparsed; an absent or refused table gives the same empty string as an empty
// file.
std::string DataConfig::LoadDataTxt(const std::string& fileName) {
    if (fileName.empty() || !InsideTables(fileName)) return {};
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
    if (!InsideTables(configName)) return false;
    columnIndex_.clear();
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
    // body and line are views into text, so text must stay alive until both parsing calls are
    // done.
    const std::string_view body = util::text::WithoutByteOrderMark(*text);
    size_t pos = 0;
    std::string_view line;
    // Each successful read overwrites line, so after three it holds the column names and pos
    // stands at the first row. A text with fewer lines is logged but still returns true, with no
    // keys or rows added.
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
    columnIndex_.clear();
}

std::vector<std::string> DataConfig::RowResult(const std::vector<std::string>& row) const {
    std::vector<std::string> out;
    out.reserve(mDataKeys.size() * 2);
    // The keys set the length: with keys id and name, the row "7" gives id, 7, name and an empty
    // text, while fields beyond the last key are left out.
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
        // The first row holding each value, built on the first lookup in this column.
        auto [it, fresh] = columnIndex_.try_emplace(col);
        auto& index = it->second;
        if (fresh) {
            index.reserve(mDataMap.size());
            for (size_t r = 0; r < mDataMap.size(); ++r) {
                const auto& row = mDataMap[r];
                // try_emplace keeps the first row of a repeated value: with a, b, a in rows 0 to
                // 2, a stays at 0. A row too short for this column is filed under the empty text.
                index.try_emplace(col < row.size() ? row[col] : std::string(), r);
            }
        }
        if (auto hit = index.find(colValue); hit != index.end()) return RowResult(mDataMap[hit->second]);
        // The first column of that name decides; a later one with the same name is not searched.
        break;
    }
    return Failure(util::text::FormatText("未找到数据 {0}, {1}, {2}", mConfigName, colName, colValue));
}
