/*
 * Writes small tables into a temporary folder and checks how DataConfig finds, splits and searches
 * them. In a table the first two lines are skipped, the third names the columns, and each later
 * line is a row. A row comes back as alternating column names and values, while a failed lookup
 * gives two empty texts followed by a message. Where the text comes from is decided by the shared
 * DataConfig::Source(), which the fixture resets before and after each test.
 */
#include <gtest/gtest.h>

#include "boot/config/ec_global.h"
#include "engine/log/log.h"
#include "storage/config/data_config.h"
#include "temp_dir.h"

namespace {

using Texts = std::vector<std::string>;

class DataConfigTest : public ::testing::Test {
protected:
    DataConfigTest() {
        engine::Log::SetMainThread();
        logId = engine::Log::AddListener([this](const engine::LogMessage& m) {
            if (m.type == engine::LogType::Error) errors.push_back(m.text);
        });
        // Starts from default settings so that nothing set elsewhere remains, then selects mode 0,
        // which reads loose files from the temporary folder.
        DataConfig::Source() = DataConfigSource{};
        DataConfig::Source().resourceMode = 0;
        DataConfig::Source().dataConfigPath = dir.str() + "/";
    }
    ~DataConfigTest() override {
        // The listener writes to `errors` through `this`, so it has to go before the members are
        // destroyed.
        engine::Log::RemoveListener(logId);
        DataConfig::Source() = DataConfigSource{};
    }
    testing_support::TempDir dir;
    std::vector<std::string> errors;
    int logId;
};

TEST_F(DataConfigTest, RowsByIndexAndByColumn) {
    // The literal is split after the byte order mark because a hex escape takes in every hex digit
    // that follows, and the "c" of "comment" is one.
    dir.Write("item.csv", "\xEF\xBB\xBF" "comment, with commas\r\ntypes\r\nid,name\r\n7,sword\r\n8,shield\r\n9,sword\r\n");
    auto t = DataConfig::CreateDataConfig("item.csv");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mConfigName, "item.csv");
    EXPECT_EQ(t->GetCount(), 3);
    EXPECT_EQ(t->GetFullDataByIndex(0), (Texts{"id", "7", "name", "sword"}));
    EXPECT_EQ(t->GetFullDataByIndex(-1), (Texts{"", "", "索引超出数组范围 item.csv, -1"}));
    EXPECT_EQ(t->GetFullDataByIndex(3), (Texts{"", "", "索引超出数组范围 item.csv, 3"}));
    // Rows 7 and 9 are both named sword; the lookup returns the earlier one.
    EXPECT_EQ(t->GetFullDataByColumnName("name", "sword"), (Texts{"id", "7", "name", "sword"}));
    EXPECT_EQ(t->GetFullDataByColumnName("id", "9"), (Texts{"id", "9", "name", "sword"}));
    // Matching is case-sensitive. An unknown column, as in the next check, gives the same kind of
    // message as an unknown value.
    EXPECT_EQ(t->GetFullDataByColumnName("name", "Sword"), (Texts{"", "", "未找到数据 item.csv, name, Sword"}));
    EXPECT_EQ(t->GetFullDataByColumnName("nope", "7"), (Texts{"", "", "未找到数据 item.csv, nope, 7"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DataConfigTest, LineAndFieldEdgeCases) {
    // CR, LF and CR LF endings; a trailing comma makes an empty-named column; an empty line is a
    // row of one empty field; short rows give empty texts, long rows keep their extra fields.
    dir.Write("edge.txt", "a\rb\nid,name,\r\n1,x,y\n\n2\n3,z,w,extra\n，全角,中文");
    // The lone CR ends line one, so "a" and "b" are the two skipped lines and "id,name," becomes
    // the header.
    auto t = DataConfig::CreateDataConfig("edge.txt");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mDataKeys, (Texts{"id", "name", ""}));
    // The rows are "1,x,y", the empty line, "2", "3,z,w,extra" and a last line that has no line
    // ending.
    EXPECT_EQ(t->GetCount(), 5);
    EXPECT_EQ(t->GetFullDataByIndex(1), (Texts{"id", "", "name", "", "", ""}));
    EXPECT_EQ(t->GetFullDataByIndex(2), (Texts{"id", "2", "name", "", "", ""}));
    EXPECT_EQ(t->GetFullDataByIndex(3), (Texts{"id", "3", "name", "z", "", "w"}));
    // The fourth field stays in the stored row, but the result above leaves it out because it has
    // no column.
    EXPECT_EQ(t->mDataMap[3].size(), 4u);
    EXPECT_EQ(t->GetFullDataByColumnName("", "y"), (Texts{"id", "1", "name", "x", "", "y"}));
    // Only the ASCII comma separates fields; the full-width one stays part of the first field.
    EXPECT_EQ(t->GetFullDataByColumnName("name", "中文"), (Texts{"id", "，全角", "name", "中文", "", ""}));
    // Fields are not trimmed.
    dir.Write("space.txt", "\n\nk , v\n 1 ,2\n");
    // The two leading empty lines count as the skipped lines, so "k , v" is the header and keeps
    // its spaces in the column names.
    auto s = DataConfig::CreateDataConfig("space.txt");
    EXPECT_EQ(s->GetFullDataByIndex(0), (Texts{"k ", " 1 ", " v", "2"}));
}

TEST_F(DataConfigTest, MissingAndEmptyTables) {
    dir.Write("two.txt", "line1\nline2\n");
    auto t = DataConfig::CreateDataConfig("two.txt");
    ASSERT_TRUE(t);
    // Without a third line there is no header. The table object is still returned, empty and with
    // one logged error, whereas a missing file gives null and no error.
    EXPECT_TRUE(t->mDataKeys.empty());
    EXPECT_EQ(t->GetCount(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "配置表中没有有效内容 two.txt");

    EXPECT_EQ(DataConfig::CreateDataConfig("missing.txt"), nullptr);
    EXPECT_EQ(DataConfig::CreateDataConfig(""), nullptr);
    EXPECT_EQ(errors.size(), 1u);  // a missing loose file is not logged

    dir.Write("sub/raw.txt", "\xEF\xBB\xBFhello\r\nworld");
    // The raw text loses its byte order mark but keeps its CR LF, and a backslash in the name
    // works as a folder separator.
    EXPECT_EQ(DataConfig::LoadDataTxt("sub\\raw.txt"), "hello\r\nworld");
    EXPECT_EQ(DataConfig::LoadDataTxt("missing.txt"), "");
    EXPECT_EQ(DataConfig::LoadDataTxt(""), "");
}

TEST_F(DataConfigTest, TableNamesStayInsideTheTablesFolder) {
    // The tables folder is dir/csv; a file beside it must stay out of reach.
    DataConfig::Source().dataConfigPath = dir.str() + "/csv/";
    dir.Write("secret.txt", "\n\nid\nleaked\n");
    dir.Write("csv/ok.txt", "\n\nid\nfine\n");
    dir.Write("csv/folder/inner.txt", "\n\nid\ninner\n");
    // Covers climbing out with either separator, absolute paths, and names that stand for a
    // folder. Each has to behave like a missing file: a null table, empty text, no exception and
    // nothing logged.
    for (const char* name : {"../secret.txt", "..\\secret.txt", "folder/../../secret.txt", "folder\\..\\..\\secret.txt",
                             "/etc/passwd", "\\etc\\passwd", "../../../../etc/passwd", "..", "folder", "folder/"}) {
        EXPECT_NO_THROW({
            EXPECT_EQ(DataConfig::CreateDataConfig(name), nullptr) << name;
            EXPECT_EQ(DataConfig::LoadDataTxt(name), "") << name;
        }) << name;
    }
    EXPECT_EQ(DataConfig::CreateDataConfig("ok.txt")->GetFullDataByIndex(0)[1], "fine");
    // Subfolders of the tables folder remain reachable, with either separator.
    EXPECT_EQ(DataConfig::CreateDataConfig("folder/inner.txt")->GetFullDataByIndex(0)[1], "inner");
    EXPECT_EQ(DataConfig::LoadDataTxt("folder\\inner.txt"), "\n\nid\ninner\n");
    EXPECT_EQ(DataConfig::LoadDataTxt("..x.txt"), "");  // a name merely starting with dots is a name
    EXPECT_TRUE(errors.empty());
}

TEST_F(DataConfigTest, ColumnLookupsKeepTheFirstMatchAndSeeLoadedRows) {
    std::string text = "\n\nid,kind,extra\n";
    // Row i holds i, i % 10 and "e"; row 500 ends after its second field.
    for (int i = 0; i < 1000; ++i) text += std::to_string(i) + "," + std::to_string(i % 10) + (i == 500 ? "" : ",e") + "\n";
    dir.Write("big.csv", text);
    auto t = DataConfig::CreateDataConfig("big.csv");
    ASSERT_TRUE(t);
    // Steps of 37 sample 28 rows, from 0 up to the last one, 999.
    for (int i = 0; i < 1000; i += 37)
        EXPECT_EQ(t->GetFullDataByColumnName("id", std::to_string(i))[1], std::to_string(i));
    EXPECT_EQ(t->GetFullDataByColumnName("kind", "7")[1], "7");        // the first of a hundred
    // A short row reads as an empty text in its missing column, so searching for "" finds row 500.
    EXPECT_EQ(t->GetFullDataByColumnName("extra", "")[1], "500");      // the row without the field
    EXPECT_EQ(t->GetFullDataByColumnName("id", "1000")[2], "未找到数据 big.csv, id, 1000");
    // Rows are appended after lookups have already run, and id 1000 has just been reported
    // missing, so neither an earlier index nor an earlier miss may hide them. With 0 the first
    // line of the text is already a row.
    t->LoadConfigData("1000,x\n7,dup\n", 0);
    EXPECT_EQ(t->GetFullDataByColumnName("id", "1000")[3], "x");
    EXPECT_EQ(t->GetFullDataByColumnName("id", "7")[3], "7");          // still the first
}

TEST_F(DataConfigTest, SourceFollowsResourceMode) {
    dir.Write("t.csv", "\n\nid\nfolder\n");
    std::vector<std::string> asked;
    DataConfig::Source().loadAsset = [&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        // The asset is requested under "Assets/Data/" plus the table name; other names get
        // nullopt, which stands for a missing asset.
        if (name == "Assets/Data/t.csv") return std::string("\n\nid\nbundle\n");
        return std::nullopt;
    };
    struct Case {
        int mode;
        bool realtime;
        // Mode 0 reads the folder and mode 1 the asset, even with realtimeConfig set. Mode 2
        // depends on that flag: true reads the folder, false the asset.
        const char* value;
    } cases[] = {{0, false, "folder"}, {2, true, "folder"}, {2, false, "bundle"}, {1, true, "bundle"}};
    for (const auto& c : cases) {
        DataConfig::Source().resourceMode = c.mode;
        DataConfig::Source().realtimeConfig = c.realtime;
        auto t = DataConfig::CreateDataConfig("t.csv");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->GetFullDataByIndex(0)[1], c.value) << c.mode << c.realtime;
    }
    DataConfig::Source().resourceMode = 1;
    EXPECT_EQ(DataConfig::LoadDataTxt("t.csv"), "\n\nid\nbundle\n");
    EXPECT_EQ(DataConfig::CreateDataConfig("gone.csv"), nullptr);
    // Unlike a missing loose file, a missing asset is logged; the one error comes from gone.csv.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "读取配置文件失败 = Assets/Data/gone.csv");

    // Without a mode of its own the source follows the mode the scripts are loaded by.
    DataConfig::Source().resourceMode.reset();
    // The last case above left this flag true, so it is cleared before the fallback to ECGlobal is
    // checked.
    DataConfig::Source().realtimeConfig = false;
    ECGlobal::m_LoadResourcesMode = ResourceMode::Internet;
    EXPECT_EQ(DataConfig::CreateDataConfig("t.csv")->GetFullDataByIndex(0)[1], "bundle");
    ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
    EXPECT_EQ(DataConfig::CreateDataConfig("t.csv")->GetFullDataByIndex(0)[1], "folder");
    // The destructor resets only DataConfig::Source(), so this global has to be set back here.
    ECGlobal::m_LoadResourcesMode = ResourceMode::Internet;
}

}  // namespace
