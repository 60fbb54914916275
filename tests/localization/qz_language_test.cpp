/*
 * Pins down the key = value text table: parsing, editing, writing, file storage, lookup with
 * placeholders, and comparison of two tables. The tests parse short literals and compare the
 * ordered entries, since order is kept through loading, writing and diffing. Lookup goes through
 * key trimming, fallback to the key, an argument count check and then formatting; problems in the
 * last two steps are logged as errors and a text is still returned, so those tests capture the log
 * as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "localization/qz_language.h"
#include "log_capture.h"
#include "temp_dir.h"

using testing_support::LogCapture;

namespace {

using Entries = std::vector<QZLanguage::Entry>;

TEST(QZLanguageFormat, ReadsTrimmedKeysAndValuesAndSkipsUnusableLines) {
    LogCapture log;
    QZLanguage table(std::string_view(
        "\xEF\xBB\xBF"             // byte-order mark
        "  重试  =  Retry \r\n"     // spaces and CR LF
        "\r\n"                      // empty lines
        "\n"
        "no separator here\n"
        "a=b=c\n"                   // the text after a second "=" is lost
        "=orphan\n"                 // empty key
        "\u3000全角\u3000=\u00A0value\u00A0\r\n"
        "empty=\n"
        "重试=Again\n"              // duplicate: the first value stays
        "last=no line feed"));
    // The orphan line is stored under an empty key, and the line without a separator leaves no
    // entry and no error; only the repeated key is logged.
    EXPECT_EQ(table.entries(), (Entries{{"重试", "Retry"},
                                        {"a", "b"},
                                        {"", "orphan"},
                                        {"全角", "value"},
                                        {"empty", ""},
                                        {"last", "no line feed"}}));
    EXPECT_EQ(log.errors, (std::vector<std::string>{"存在相同的key=重试"}));
    EXPECT_EQ(table.Get(""), "");  // the empty key is never reached
}

TEST(QZLanguageFormat, LoadClearsFirstAndNoTextIsFalse) {
    QZLanguage table(std::string_view("k=v"));
    ASSERT_EQ(table.size(), 1u);
    // No text returns false but still drops the k=v entry loaded before, unlike an empty text,
    // which clears the table and counts as loaded.
    EXPECT_FALSE(table.Load(std::nullopt));
    EXPECT_TRUE(table.empty());
    const char* none = nullptr;  // a C string that is absent is no text as well
    EXPECT_TRUE(table.Load("k=v"));
    EXPECT_FALSE(table.Load(none));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(QZLanguage(none).empty());
    EXPECT_TRUE(table.Load(""));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.Load("only text without separators"));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.Load("x=1\ny=2"));
    EXPECT_TRUE(table.Load("y=3"));
    EXPECT_EQ(table.entries(), (Entries{{"y", "3"}}));
    // Invalid UTF-8 is repaired, never kept.
    EXPECT_TRUE(table.Load("k\xFF=v\xC3"));
    // The byte FF can never occur in UTF-8 and C3 lacks its second byte, so each turns into one
    // U+FFFD.
    EXPECT_EQ(table.entries(), (Entries{{"k\uFFFD", "v\uFFFD"}}));
}

TEST(QZLanguageFormat, WritesLinesInTableOrderAndReadsThemBack) {
    QZLanguage table;
    table.Set("Android", "0123456789abcdef0123456789abcdef");
    table.Set("textures/ui_main", "fedcba9876543210fedcba9876543210");
    table.Set("中文", "值");
    table.Set("Android", "ffffffffffffffffffffffffffffffff");  // replaced in its place
    EXPECT_EQ(table.GetFormatString(),
              "Android = ffffffffffffffffffffffffffffffff\n"
              "textures/ui_main = fedcba9876543210fedcba9876543210\n"
              "中文 = 值\n");
    EXPECT_EQ(QZLanguage(std::string_view(table.GetFormatString())), table);
    EXPECT_EQ(QZLanguage().GetFormatString(), "");

    EXPECT_TRUE(table.Remove("textures/ui_main"));
    EXPECT_FALSE(table.Remove("textures/ui_main"));
    EXPECT_EQ(table.GetValue("中文"), "值");
    // GetValue gives an empty string for a missing key, whereas Get would return the key itself.
    EXPECT_EQ(table.GetValue("missing"), "");
    table.Set("new", "1");
    EXPECT_EQ(table.entries().back(), (QZLanguage::Entry{"new", "1"}));
    EXPECT_EQ(*table.Find("Android"), "ffffffffffffffffffffffffffffffff");
}

TEST(QZLanguageFormat, FilesAreWrittenWholeWithOrWithoutByteOrderMark) {
    testing_support::TempDir dir;
    QZLanguage table(std::string_view("ab_lua = 11\nab_data = 22\n"));
    const auto file = dir / "abdoc/version.txt";
    ASSERT_TRUE(table.SaveFile(file, true));
    // The literal is split after the mark because a and b are hex digits and would otherwise be
    // read as part of the last escape.
    EXPECT_EQ(testing_support::TempDir::Read(file), "\xEF\xBB\xBF" "ab_lua = 11\nab_data = 22\n");
    const auto back = QZLanguage::LoadFile(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, table);

    ASSERT_TRUE(table.SaveFile(file, false));
    EXPECT_EQ(testing_support::TempDir::Read(file), "ab_lua = 11\nab_data = 22\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "abdoc"), {}), 1);  // no temporary left

    std::string error = "untouched";
    EXPECT_FALSE(QZLanguage::LoadFile(dir / "missing.txt", &error).has_value());
    EXPECT_EQ(error, "");
    dir.Write("blocker", "a file where a folder should be");
    // The parent path is a regular file, so no folder can be made there and the save must report
    // an error text.
    EXPECT_FALSE(table.SaveFile(dir / "blocker/version.txt", false, &error));
    EXPECT_FALSE(error.empty());
}

TEST(QZLanguageGet, TranslatesTrimmedKeysAndFallsBackToTheKey) {
    LogCapture log;
    QZLanguage table(std::string_view(
        "下载=Download\n"
        "空=\n"
        "检测到有新的游戏内容需要更新，更新包大小 {0}MB，点击关闭将退出游戏。="
        "New content is available ({0}MB). Closing quits the game.\n"
        "进度={0:F2}/{1}MB\n"
        "twice={0} and {0}\n"
        "braces={{{0}}}\n"));
    EXPECT_EQ(table.Get("下载"), "Download");
    EXPECT_EQ(table.Get("  下载 \t"), "Download");
    EXPECT_EQ(table.Get("空"), "空");              // an empty value yields the key
    EXPECT_EQ(table.Get("未知"), "未知");          // a missing key yields itself
    EXPECT_EQ(table.Get("缺少 {0} 个", {3}), "缺少 3 个");  // ... with its placeholder filled
    EXPECT_EQ(table.Get("检测到有新的游戏内容需要更新，更新包大小 {0}MB，点击关闭将退出游戏。", {"12.50"}),
              "New content is available (12.50MB). Closing quits the game.");
    // 1.005f is stored slightly below 1.005 and so rounds down to 1.00.
    EXPECT_EQ(table.Get("进度", {1.005f, "3.00"}), "1.00/3.00MB");
    // 0.125 is exact in binary, so this is a true tie; it goes up to 0.13, where rounding to even
    // would give 0.12.
    EXPECT_EQ(table.Get("进度", {0.125, "3.00"}), "0.13/3.00MB");
    // The count check looks at every opening brace, escaped ones too: {{{0}}} has three, so three
    // arguments are passed although only the first is printed.
    EXPECT_EQ(table.Get("braces", {1, 2, 3}), "{1}");
    EXPECT_TRUE(log.errors.empty());

    // Two braces, one argument: a mismatch, logged, template returned as it is.
    EXPECT_EQ(table.Get("twice", {1}), "{0} and {0}");
    EXPECT_EQ(table.Get("下载", {1}), "Download");
    EXPECT_EQ(log.errors, (std::vector<std::string>{"多语言参数不匹配 key=twice", "多语言参数不匹配 key=下载"}));
}

TEST(QZLanguageGet, TemplatesThatDoNotFormatAreLoggedAndReturnedUnformatted) {
    LogCapture log;
    QZLanguage table(std::string_view("bad={a}\nclose=}{0}\nindex={1}\n"));
    EXPECT_EQ(table.Get("bad", {1}), "{a}");
    EXPECT_EQ(table.Get("close", {1}), "}{0}");
    // One brace and one argument pass the count check, but index 1 is out of range because the
    // only argument has index 0.
    EXPECT_EQ(table.Get("index", {1}), "{1}");
    // Formatting runs without arguments as well, here on a missing key used as its own template.
    EXPECT_EQ(table.Get("lone } brace"), "lone } brace");
    ASSERT_EQ(log.errors.size(), 4u);
    for (const auto& line : log.errors) EXPECT_EQ(line.rfind("多语言格式错误 key=", 0), 0u) << line;
}

TEST(QZLanguageDiff, ListsNewAndChangedEntriesInTheOtherTablesOrder) {
    const QZLanguage local(std::string_view("Android = a1\nab_lua = b1\nold = x\n"));
    EXPECT_TRUE(local.Diff(local).empty());
    const QZLanguage server(std::string_view("new/one = n1\nAndroid = a1\nab_lua = b2\n"));
    // new/one is missing locally and ab_lua went from b1 to b2; Android is equal, and old, which
    // only the local table has, is not listed.
    EXPECT_EQ(local.Diff(server), (Entries{{"new/one", "n1"}, {"ab_lua", "b2"}}));
    EXPECT_EQ(QZLanguage().Diff(server), server.entries());
    EXPECT_TRUE(server.Diff(QZLanguage()).empty());
}

}  // namespace
