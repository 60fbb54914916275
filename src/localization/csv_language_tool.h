#pragma once
// The language extraction tool: scans the exported configuration tables for Chinese texts, compares
// them with each language's translation file and writes, per language, an update file listing the
// texts that still lack a translation.
//
// With D the application's data path:
//   tables        D/../../DataConfig/DataCfg_Output/*.CSV (not sub-folders; the ending in any case)
//   languages     D/../../DataConfig/DataCfg_Output/_languages/<L>/  (one sub-folder per language)
//   translation   <languages>/<L>/localization_<L>.CSV   lines "<text>,=,<translation>"
//   update file   <languages>/<L>/update_<L>.CSV         lines "<text>,=,<table>\n" (check mode) or
//                 "<text>,=,\n"; UTF-8 with a byte-order mark, replaced atomically.
// A table: lines 1-3 and 5 skipped, line 4 the column names, then one row per line, cells split at
// "," (no quoting). Every cell holding a CJK ideograph (U+4E00..U+9FA5) except in the "TempName"
// column is recorded, trimmed, with the table's file name; a text seen again keeps its place and
// takes the later table's name. Tables and languages are visited in name order, so the output does
// not depend on the file system.
//
// The tool never stops on a bad line: unusable translation lines are logged and skipped, a table
// with fewer than four lines is skipped. With `strict` (the command line), a missing folder or such
// a table is an error and nothing is written.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"

namespace localization {

struct CsvLanguageExportOptions {
    std::string dataPath;  // D; the folders are found relative to it as above
    bool checkMode = false;
    bool strict = false;
};

struct CsvLanguageExportResult {
    bool ok = true;                     // false: strict mode found an error, nothing was written
    std::vector<std::string> errors;    // what made a strict export fail
    std::vector<std::string> written;   // update files written
};

// Every log line goes to the engine log and to `logLine` (the on-screen log).
CsvLanguageExportResult ExportCsvLanguages(const CsvLanguageExportOptions& options,
                                           const std::function<void(const std::string&)>& logLine = {});

// True when the text holds a CJK ideograph U+4E00..U+9FA5.
bool ContainsCjkIdeograph(std::string_view text);

}  // namespace localization

// The tool behaviour of a tool scene. Export() runs with the application's data path.
class CSVLanguageTool : public engine::Behaviour {
public:
    bool IsCheckMode = false;
    std::pair<float, float> scrollPosition{20, 10};
    std::string logMsg;

    void Export();

    std::string_view TypeName() const override { return "CSVLanguageTool"; }
};
