/*
 * Collects the Chinese cells of the configuration tables and writes, per language folder, those
 * its translation file has no key for. Exporter::Run drives it in one pass: ReadTable fills the
 * shared OrderedTexts, then ExportLanguage checks that list against the keys from
 * ReadTranslations. The tables must be read before the first language, since each update file is
 * built from the complete list. Problems reported through Fail count against a strict run, while
 * those reported through Error or Warning are just logged. CSVLanguageTool::Export runs the same
 * code non-strictly and gathers the log lines in logMsg.
 */
#include "localization/csv_language_tool.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "util/file/atomic_file.h"
#include "util/text/format.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

namespace fs = std::filesystem;

namespace localization {
namespace {

constexpr std::string_view kSourceFolder = "/../../DataConfig/DataCfg_Output";
// Must keep its final slash: ExportLanguage joins the language name directly behind it with
// "{0}{1}/...".
constexpr std::string_view kLanguageRoot = "{0}/../../DataConfig/DataCfg_Output/_languages/";
constexpr std::string_view kTempName = "TempName";
// Matched against the whole file name, case included, unlike the ".csv" ending, which is tested in
// lower case.
constexpr const char* kSkipped[] = {"99_sensitive_word.CSV", "21_stages_section.CSV", "51_npc.CSV", "72_ad.CSV",
                                    "80_recharge_amount.CSV"};

// Texts in first-seen order, each with the table it was last seen in.
class OrderedTexts {
public:
    void Record(std::string text, const std::string& table) {
        // The size before the append is the position the new entry will get, so index_ and
        // entries_ must grow together. The map keeps its own copy of the text, which is why the
        // original can be moved below.
        auto [it, added] = index_.try_emplace(text, entries_.size());
        if (added) {
            entries_.emplace_back(std::move(text), table);
        } else {
            entries_[it->second].second = table;
        }
    }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    void Clear() {
        entries_.clear();
        index_.clear();
    }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// Serves a single Run: the texts and the result build up in members, and Finish moves the result
// out.
class Exporter {
public:
    Exporter(const CsvLanguageExportOptions& options, const std::function<void(const std::string&)>& logLine)
        : options_(options), logLine_(logLine) {}

    CsvLanguageExportResult Run() {
        const std::string source = options_.dataPath + std::string(kSourceFolder);
        std::error_code ec;
        if (!fs::is_directory(source, ec)) {
            Fail("CSV源文件目录不存在! " + source);
            return Finish();
        }
        Info("CSV源文件目录: " + source);

        texts_.Clear();
        for (const auto& table : ListEntries(source, /*folders=*/false)) {
            if (!util::text::EndsWith(util::text::ToLowerAscii(table), ".csv")) continue;
            if (std::find(std::begin(kSkipped), std::end(kSkipped), table) != std::end(kSkipped)) continue;
            ReadTable(fs::path(source) / table, table);
        }

        // A missing source folder has already ended the run, but unreadable tables have not: their
        // errors wait in result_ while the language folders are checked too, so one strict run
        // reports both kinds.
        const std::string root = Fill(kLanguageRoot, {options_.dataPath});
        if (!fs::is_directory(root, ec)) {
            Fail("多语言目录不存在! " + root);
            return Finish();
        }
        auto languages = ListEntries(root, /*folders=*/true);
        if (languages.empty()) {
            if (options_.strict) Fail("多语言目录下没有语言文件夹: " + root);
            return Finish();
        }
        // The last check before files are written. Without strict, the export goes on with
        // whatever tables could be read.
        if (options_.strict && !result_.errors.empty()) return Finish();
        for (const auto& language : languages) ExportLanguage(root, language);
        return Finish();
    }

private:
    static std::string Fill(std::string_view pattern, std::initializer_list<util::text::FormatArg> args) {
        return util::text::Format(pattern, args).text;
    }

    void Info(const std::string& line) {
        engine::Log::Info(line);
        if (logLine_) logLine_(line);
    }
    void Warning(const std::string& line) {
        engine::Log::Warning(line);
        if (logLine_) logLine_(line);
    }
    void Error(const std::string& line) {
        engine::Log::Error(line);
        if (logLine_) logLine_(line);
    }
    // An error that makes a strict export write nothing.
    void Fail(const std::string& line) {
        // Recorded in both modes; whether it makes the export fail is decided in Finish.
        Error(line);
        result_.errors.push_back(line);
    }

    CsvLanguageExportResult Finish() {
        // A non-strict run is ok even when errors holds entries.
        result_.ok = !options_.strict || result_.errors.empty();
        return std::move(result_);
    }

    // Names of the files (or folders) directly in `dir`, in name order.
    static std::vector<std::string> ListEntries(const std::string& dir, bool folders) {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overloads keep the walk from throwing: a folder that cannot be opened
        // gives an empty list, and an error midway ends the list early. Type checks use their own
        // code, so one odd entry does not stop the loop.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeEc;
            const bool isFolder = it->is_directory(typeEc);
            if (folders ? isFolder : (!isFolder && it->is_regular_file(typeEc))) {
                names.push_back(it->path().filename().string());
            }
        }
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return util::text::CompareOrdinal(a, b) < 0; });
        return names;
    }

    static bool ReadText(const fs::path& file, std::string& text) {
        std::vector<uint8_t> bytes;
        try {
            bytes = util::file::ReadFileBytes(file);
        } catch (const fs::filesystem_error&) {
            return false;
        }
        std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The byte-order mark goes first, or it would stick to the first line's text.
        text = util::text::DecodeUtf8Lossy(util::text::WithoutByteOrderMark(view));
        return true;
    }

    // Lines split at line feeds, each without a trailing carriage return.
    static std::vector<std::string_view> Lines(std::string_view text) {
        // The pieces are views into `text`, so the caller's string must outlive them.
        auto lines = util::text::Split(text, '\n');
        for (auto& line : lines) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        return lines;
    }

    void ReadTable(const fs::path& file, const std::string& name) {
        std::string text;
        if (!ReadText(file, text)) {
            Fail("配置表读取失败:" + file.string());
            return;
        }
        auto lines = Lines(text);
        if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the final line feed
        // Index 3 holds the column names and is read unconditionally below, so at least four lines
        // are needed. A table of four or five lines passes and simply has no rows.
        if (lines.size() < 4) {
            // No column-name line: nothing to read.
            if (options_.strict) {
                Fail("配置表格式错误(少于4行): " + file.string());
            } else {
                Warning("配置表格式错误(少于4行), 已跳过: " + file.string());
            }
            return;
        }
        // Stays -1 when the column is absent, which matches no cell index, so every column is
        // scanned. If the name occurs twice, the last one counts.
        int indexOfTempName = -1;
        auto columns = util::text::Split(lines[3], ',');
        if (lines[3].empty()) Warning(" check LoadConfigTableNameAttr file content ! ");
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == kTempName) indexOfTempName = static_cast<int>(i);
        }
        // Index 5 is the sixth line. With seven lines, the rows at index 5 and 6 are read.
        for (size_t row = 5; row < lines.size(); ++row) {
            auto cells = util::text::Split(lines[row], ',');
            for (size_t i = 0; i < cells.size(); ++i) {
                // Cells are tested by position alone, so a row longer than the names line still
                // has its extra cells scanned.
                if (static_cast<int>(i) == indexOfTempName || !ContainsCjkIdeograph(cells[i])) continue;
                auto cell = util::text::Trim(cells[i]);
                if (!cell.empty()) texts_.Record(std::string(cell), name);
            }
        }
    }

    // Removes the last (or first) character; the text must not be empty.
    static std::string_view DropLast(std::string_view s) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character.
        // For "你," the last byte is the comma itself, so "你" remains; on an empty view size() - 1
        // would wrap around.
        size_t end = s.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
        return s.substr(0, end);
    }
    static std::string_view DropFirst(std::string_view s) {
        // Starting at 1 skips the lead byte, and the loop skips its continuation bytes: ",Hello"
        // gives "Hello".
        size_t start = 1;
        while (start < s.size() && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) ++start;
        return s.substr(start);
    }

    // A file that cannot be read is logged with Error, not Fail, so it does not fail a strict run.
    // The empty map then makes ExportLanguage list every recorded text as untranslated.
    std::unordered_map<std::string, std::string> ReadTranslations(const fs::path& file) {
        std::unordered_map<std::string, std::string> table;
        std::string text;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec) || !ReadText(file, text)) {
            Error("多语言文件读取失败:" + file.string());
            return table;
        }
        for (auto line : util::text::Split(text, '\n')) {
            // Split leaves the carriage return on, so a blank line of a CRLF file has length 1,
            // hence a limit of 1 rather than 0.
            if (util::text::Utf16Length(line) <= 1) continue;
            // The separator is ",=,", but the split is at "=" and leaves a comma on each side.
            // "你好,=,Hello" gives "你好," and ",Hello", and dropping one character from each leaves
            // "你好" and "Hello". Whatever follows a second "=" is ignored.
            auto parts = util::text::Split(line, '=');
            if (parts.size() < 2) {
                Error(Fill("存在没有翻译的内容={0}", {std::string(line)}));
                continue;
            }
            auto key = util::text::Trim(parts[0]);
            auto value = util::text::Trim(parts[1]);
            if (key.empty() || value.empty()) {
                Warning("多语言文件格式错误, 已跳过: " + std::string(line));
                continue;
            }
            std::string k(DropLast(key));
            // The first line for a key wins; later ones are logged and dropped.
            if (table.count(k)) {
                Error(Fill("存在相同的key={0}", {k}));
                continue;
            }
            table.emplace(std::move(k), std::string(DropFirst(value)));
        }
        return table;
    }

    void ExportLanguage(const std::string& root, const std::string& language) {
        // Goes to the engine log alone, bypassing logLine.
        engine::Log::Info(Fill("导出配置表多语言文件 {0}", {language}));
        const auto translations =
            ReadTranslations(Fill("{0}{1}/localization_{2}.CSV", {root, language, language}));
        std::string update(util::text::kUtf8ByteOrderMark);
        bool any = false;
        for (const auto& [text, table] : texts_.entries()) {
            // Just the key's presence matters here; the translated value is not looked at.
            if (translations.count(text)) continue;
            // In check mode "你好" from "10_item.CSV" becomes "你好,=,10_item.CSV"; otherwise the line
            // ends after the second comma, ready for a translation.
            update += Fill("{0},=,{1}\n", {text, options_.checkMode ? table : std::string()});
            any = true;
        }
        const std::string target = Fill("{0}{1}/update_{2}.CSV", {root, language, language});
        std::string error;
        // Written even when no text is missing: the file then holds just the byte-order mark and
        // replaces the list of an earlier run. A failed write is recorded, and Run goes on to the
        // next language.
        if (!util::file::WriteFileAtomic(target, update, &error)) {
            Fail("多语言更新文件写入失败:" + target + ": " + error);
            return;
        }
        result_.written.push_back(target);
        if (any) Info(language + " 有新增的中文待翻译，请查看多语言更新文件!");
    }

    // Both references point at the caller's objects, which must outlive the Exporter.
    const CsvLanguageExportOptions& options_;
    const std::function<void(const std::string&)>& logLine_;
    OrderedTexts texts_;
    CsvLanguageExportResult result_;
};

}  // namespace

bool ContainsCjkIdeograph(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        // The loop has no step of its own: it relies on DecodeUtf8At moving pos past the character
        // it decoded.
        char32_t cp = util::text::DecodeUtf8At(text, pos);
        if (cp >= 0x4E00 && cp <= 0x9FA5) return true;
    }
    return false;
}

CsvLanguageExportResult ExportCsvLanguages(const CsvLanguageExportOptions& options,
                                           const std::function<void(const std::string&)>& logLine) {
    // The Exporter is a temporary that ends with this statement, so options and logLine are needed
    // just for the call.
    return Exporter(options, logLine).Run();
}

}  // namespace localization

void CSVLanguageTool::Export() {
    // Cleared first, so logMsg holds the lines of the latest run alone. strict keeps its default
    // of false, so problems show up in these lines and the returned result is not used.
    logMsg.clear();
    localization::CsvLanguageExportOptions options;
    options.dataPath = engine::Application::dataPath();
    options.checkMode = IsCheckMode;
    localization::ExportCsvLanguages(options, [this](const std::string& line) {
        logMsg += line;
        logMsg += '\n';
    });
}
