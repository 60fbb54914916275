/*
 * Runs the CSV language export on small data trees built in a temporary folder and compares the
 * update files byte for byte. Each test fills the fixture's table and translation folders first,
 * then exports, then reads back the update file of a language, so the order of writes and exports
 * matters. Log lines are captured alongside, because faulty translation lines show up there while
 * the export result stays ok.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "localization/csv_language_tool.h"
#include "log_capture.h"
#include "temp_dir.h"

using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// A data path D with the tables under D/../../DataConfig/DataCfg_Output.
struct Fixture {
    TempDir dir;
    std::string data = (dir / "app/Data").string();
    std::filesystem::path out = dir / "DataConfig/DataCfg_Output";

    // Only app/Data is created here; the output folder appears with the first Table or
    // Translations call, which the missing-folder test depends on.
    Fixture() { std::filesystem::create_directories(data); }
    void Table(const std::string& name, const std::string& header, const std::vector<std::string>& rows) {
        // Five head lines with the column names on the fourth, so the data rows start on line six.
        std::string text = "desc\r\ntype\r\nflags\r\n" + header + "\r\nhint\r\n";
        for (const auto& r : rows) text += r + "\r\n";
        testing_support::WriteFile(out / name, text);
    }
    void Translations(const std::string& lang, const std::string& text) {
        testing_support::WriteFile(out / "_languages" / lang / ("localization_" + lang + ".CSV"), text);
    }
    std::string Update(const std::string& lang) const {
        return TempDir::Read(out / "_languages" / lang / ("update_" + lang + ".CSV"));
    }
    localization::CsvLanguageExportResult Export(bool check, bool strict = false) {
        return localization::ExportCsvLanguages({data, check, strict});
    }
};

TEST(CsvLanguageTool, WritesWhatEachLanguageLacks) {
    Fixture f;
    f.Table("10_item.CSV", "Id,Name,TempName,Desc", {"1, 木剑 ,临时名,Wooden", "2,abc123,x,铁剑说明"});
    f.Table("20_skill.csv", "Id,Name", {"1,木剑", "2,火球", "3,"});
    f.Table("51_npc.CSV", "Id,Name", {"1,村长"});               // skipped table
    f.Table("sub/30_deep.CSV", "Id,Name", {"1,深处"});          // sub-folder: not read
    f.Translations("English", kBom + "木剑 ,=,Wooden sword\n火球,=,Fireball\n火球,=,Again\n=x\nx,=\nno equals\n");
    f.Translations("French", "木剑,=,Épée\n");
    std::filesystem::create_directories(f.out / "_languages/German");  // no translation file

    LogCapture log;
    auto result = f.Export(/*check=*/true);
    EXPECT_TRUE(result.ok);
    // "木剑 " keeps its space (trimming comes before the comma goes), so English lacks "木剑".
    EXPECT_EQ(f.Update("English"), kBom + "木剑,=,20_skill.csv\n铁剑说明,=,10_item.CSV\n");
    EXPECT_EQ(f.Update("French"), kBom + "铁剑说明,=,10_item.CSV\n火球,=,20_skill.csv\n");
    // With nothing translated the full list shows: 木剑 keeps its place from 10_item.CSV but names
    // 20_skill.csv, the last table that has it. 临时名 and the ASCII cells do not appear.
    EXPECT_EQ(f.Update("German"), kBom + "木剑,=,20_skill.csv\n铁剑说明,=,10_item.CSV\n火球,=,20_skill.csv\n");
    EXPECT_NE(std::find(log.errors.begin(), log.errors.end(), "存在相同的key=火球"), log.errors.end());
    EXPECT_NE(std::find(log.errors.begin(), log.errors.end(), "存在没有翻译的内容=no equals"), log.errors.end());
    EXPECT_TRUE(log.Contains("已跳过: =x"));  // empty parts are skipped, never thrown on
    EXPECT_TRUE(log.Contains("已跳过: x,="));

    // With check off the source column stays empty, and the exact match shows that the earlier
    // update file is replaced, not extended.
    f.Export(/*check=*/false);
    EXPECT_EQ(f.Update("French"), kBom + "铁剑说明,=,\n火球,=,\n");
}

TEST(CsvLanguageTool, EmptyUpdateWhenNothingIsMissing) {
    Fixture f;
    f.Table("10_item.CSV", "Id,Name", {"1,木剑"});
    f.Translations("English", "木剑,=,Wooden sword\n");
    LogCapture log;
    f.Export(false);
    // Only the byte-order mark is left, so the file is still written when no text is missing.
    EXPECT_EQ(f.Update("English"), kBom);
    EXPECT_TRUE(log.errors.empty());
}

TEST(CsvLanguageTool, StrictExportWritesNothingOnAMissingFolderOrAShortTable) {
    Fixture f;
    LogCapture log;
    auto missing = f.Export(false, /*strict=*/true);
    EXPECT_FALSE(missing.ok);
    ASSERT_FALSE(log.errors.empty());
    EXPECT_EQ(log.errors[0].rfind("CSV源文件目录不存在! ", 0), 0u) << log.errors[0];

    f.Table("10_item.CSV", "Id,Name", {"1,木剑"});
    testing_support::WriteFile(f.out / "11_short.CSV", "a\nb\n");
    // The language folder must exist before the strict run, or the absent update file would prove
    // nothing.
    std::filesystem::create_directories(f.out / "_languages/English");
    auto strict = f.Export(false, /*strict=*/true);
    EXPECT_FALSE(strict.ok);
    EXPECT_FALSE(std::filesystem::exists(f.out / "_languages/English/update_English.CSV"));

    // The tool itself skips the short table and goes on.
    auto lenient = f.Export(false);
    EXPECT_TRUE(lenient.ok);
    EXPECT_EQ(f.Update("English"), kBom + "木剑,=,\n");
}

}  // namespace
