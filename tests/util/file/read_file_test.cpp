/*
 * Checks whole-file reading against real files in a temporary folder: the content on success, the
 * exact message on failure. The table covers the form that reports through a bool and an error
 * string; the last lines cover the form that returns bytes and throws.
 */
#include "util/file/read_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

TEST(ReadWholeFile, ReadsEveryByteOrSaysWhichFileAndWhy) {
    testing_support::TempDir dir;
    // The length is explicit because the text holds a zero byte, at which a plain C string would
    // end: a, 0, b, CR, LF and 0xff make six bytes.
    const std::string binary("a\0b\r\n\xff", 6);
    dir.Write("data.bin", binary);
    dir.Write("empty.txt", "");
    dir.Write("big.txt", std::string(1 << 20, 'x'));
    struct Case {
        std::string path;
        bool ok;
        std::string content;  // or the error
    };
    const Case cases[] = {
        {(dir / "data.bin").string(), true, binary},
        {(dir / "empty.txt").string(), true, ""},
        {(dir / "big.txt").string(), true, std::string(1 << 20, 'x')},
        {(dir / "missing.txt").string(), false, "cannot read " + (dir / "missing.txt").string() + ": No such file or directory"},
        {dir.str(), false, "cannot read " + dir.str() + ": it is a folder"},
        {"", false, "cannot read : no file name"},
    };
    for (const auto& c : cases) {
        // The starting text shows whether a failed read leaves the output alone, and that an empty
        // file really replaces it with "".
        std::string out = "before", error;
        EXPECT_EQ(util::file::ReadWholeFile(c.path, out, &error), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(out, c.content) << c.path;
        } else {
            EXPECT_EQ(error, c.content);
            EXPECT_EQ(out, "before");  // untouched
        }
    }
    // Files whose size is not known beforehand (a /proc file stats as empty).
    std::string status;
    ASSERT_TRUE(util::file::ReadWholeFile("/proc/self/status", status));
    EXPECT_NE(status.find("Pid:"), std::string::npos);

    EXPECT_EQ(util::file::ReadFileBytes(dir / "data.bin"), std::vector<uint8_t>(binary.begin(), binary.end()));
    EXPECT_THROW(util::file::ReadFileBytes(dir / "missing.txt"), std::filesystem::filesystem_error);
}

}  // namespace
