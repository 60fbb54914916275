// GameUtil's file functions from scripts, on a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/module/module.h"
#include "lua/gameutil/game_lua_interface.h"
#include "storage_lua_fixture.h"

namespace fs = std::filesystem;

namespace storagelua {
namespace {

// Adds the storage module and the GameUtil binding to the base fixture. gtest runs TearDown before
// it destroys the members, so the Lua state is closed while the modules still exist.
class GameUtilFilesLua : public StorageLuaTest {
protected:
    void SetUp() override {
        StorageLuaTest::SetUp();
        modules.Add<StorageModule>();
        std::string error;
        ASSERT_TRUE(GameLuaInterface::UseProvided(&error)) << error;
        // Needs L, which the base SetUp opens, so that call has to come first.
        GameLuaInterface::Register(L);
        // The trailing slash lets scripts build paths by plain concatenation, as in dir ..
        // "a/z.txt". This Lua global is a string, separate from the C++ member dir.
        SetString("dir", dir.path().string() + "/");
    }
    engine::ModuleList modules;
    // Declared after modules because its initializer uses that list: members are built in
    // declaration order and destroyed in reverse, so active goes away first.
    engine::ActiveModules active{modules};
};

TEST_F(GameUtilFilesLua, FoldersListsAndExistence) {
    // The first call has to make the missing parents a and a/b as well; the second finds the whole
    // path in place and still reports true.
    ASSERT_EQ(Run(R"LUA(
        created = GameUtil.CreateDirectory(dir .. "a/b/c")
        again = GameUtil.CreateDirectory(dir .. "a/b/c")
        GameUtil.WriteStringToFile(dir .. "a/z.txt", "z")
        GameUtil.WriteStringToFile(dir .. "a/y.txt", "y")
        names = GameUtil.GetAllFileAndDirectory(dir .. "a")
        none = GameUtil.GetAllFileAndDirectory(dir .. "missing")
    )LUA"), "");
    EXPECT_EQ(Eval("tostring(created) .. tostring(again)"), "truetrue");
    // Files first, then folders.
    const std::string names = Eval("table.concat(names, ',')");
    // Directory iteration has no fixed order, so the two files may come either way round, but the
    // folder b must follow them. Its child c is absent: the listing does not descend.
    EXPECT_TRUE(names == "z.txt,y.txt,b" || names == "y.txt,z.txt,b") << names;
    EXPECT_EQ(Eval("#none"), "0");
    EXPECT_EQ(Eval("GameUtil.IsExistDirectory(dir .. 'a/b')"), "true");
    // Each check tests the kind of entry, not just that the path exists, so a file is no directory
    // here and a folder is no file below.
    EXPECT_EQ(Eval("GameUtil.IsExistDirectory(dir .. 'a/z.txt')"), "false");
    EXPECT_EQ(Eval("GameUtil.IsExistFile(dir .. 'a/z.txt')"), "true");
    EXPECT_EQ(Eval("GameUtil.IsExistFile(dir .. 'a/b')"), "false");
    EXPECT_EQ(Eval("GameUtil.DeleteDirectoryOrFile(dir .. 'a/z.txt')"), "true");
    EXPECT_EQ(Eval("GameUtil.DeleteDirectoryOrFile(dir .. 'a')"), "true");  // with its contents
    EXPECT_FALSE(fs::exists(dir / "a"));
    // The folder went with the previous delete, so there is nothing left to remove and the result
    // is false, not an error.
    EXPECT_EQ(Eval("GameUtil.DeleteDirectoryOrFile(dir .. 'a')"), "false");
    EXPECT_EQ(Eval("GameUtil.DeleteDirectoryOrFile('')"), "false");
    EXPECT_EQ(Eval("GameUtil.GetUserFilesDirectory():sub(-1)"), "/");
    // A link to a folder is removed itself, not what it points to.
    fs::create_directories(dir / "kept");
    dir.Write("kept/f.txt", "f");
    fs::create_directory_symlink(dir / "kept", dir / "link");
    EXPECT_EQ(Eval("GameUtil.DeleteDirectoryOrFile(dir .. 'link')"), "true");
    // Had the delete followed the link, this file would be gone.
    EXPECT_TRUE(fs::exists(dir / "kept/f.txt"));
    // Creating a folder where a file is fails as a Lua error.
    dir.Write("file", "x");
    // The parent in this path is a regular file, so no folder can be made below it. The call
    // raises here and does not report false.
    EXPECT_NE(Run("GameUtil.CreateDirectory(dir .. 'file/sub')").find("CreateDirectory: cannot create"), std::string::npos);
}

TEST_F(GameUtilFilesLua, ReadsWritesAndCopies) {
    // After the mark FF FE, the pairs 60 4F and 7D 59 are read low byte first as U+4F60 and
    // U+597D.
    dir.Write("utf16.txt", std::string("\xFF\xFE\x60\x4F\x7D\x59", 6));  // 你好, UTF-16 LE with its mark
    // The mark FE FF means high byte first: 4F 60 is U+4F60 and 00 41 is "A". The explicit length
    // 6 is needed because the string would otherwise end at the zero byte.
    dir.Write("utf16be.txt", std::string("\xFE\xFF\x4F\x60\x00\x41", 6));
    dir.Write("bom.txt", "\xEF\xBB\xBFok");
    // Holds a NUL and a byte that is not valid UTF-8, so it shows whether reading and copying keep
    // raw bytes.
    dir.Write("bytes.bin", std::string("a\0b\xff", 4));
    ASSERT_EQ(Run(R"LUA(
        GameUtil.WriteStringToFile(dir .. "t.txt", "中文")
        GameUtil.WriteStringToFile(dir .. "t.txt", "second")
        text = GameUtil.GetFileTxt(dir .. "t.txt")
        missingText = GameUtil.GetFileTxt(dir .. "nope.txt")
        missingBytes = GameUtil.GetFileBytes(dir .. "nope.bin")
        bytes = GameUtil.GetFileBytes(dir .. "bytes.bin")
        GameUtil.CopyFile(dir .. "t.txt", dir .. "copy.txt")
        GameUtil.CopyFile(dir .. "bytes.bin", dir .. "copy.txt")  -- replaces
        GameUtil.CopyFile(dir .. "t.txt", dir .. "t.txt")         -- onto itself: unchanged
    )LUA"), "");
    // The second write replaced the first text and did not append to it.
    EXPECT_EQ(Eval("text"), "second");
    // select('#', ...) counts results: for a missing file the function gives back no value at all,
    // which is not the same as one nil. Assigned to a variable, as missingText was, it still reads
    // as nil.
    EXPECT_EQ(Eval("select('#', GameUtil.GetFileTxt(dir .. 'nope.txt'))"), "0");
    EXPECT_EQ(Eval("tostring(missingText) .. tostring(missingBytes)"), "nilnil");
    EXPECT_EQ(Eval("bytes == 'a\\0b\\255'"), "true");
    EXPECT_EQ(Eval("GameUtil.GetFileTxt(dir .. 'utf16.txt')"), "你好");
    EXPECT_EQ(Eval("GameUtil.GetFileTxt(dir .. 'utf16be.txt')"), "你A");
    EXPECT_EQ(Eval("GameUtil.GetFileTxt(dir .. 'bom.txt')"), "ok");
    // copy.txt held the six bytes of "second" before the four-byte copy, so equality also shows
    // that no tail of the longer content stayed.
    EXPECT_EQ(testing_support::TempDir::Read(dir / "copy.txt"), std::string("a\0b\xff", 4));
    // Opening the target for writing before reading the source would have emptied this file when
    // it was copied onto itself.
    EXPECT_EQ(testing_support::TempDir::Read(dir / "t.txt"), "second");
    EXPECT_NE(Run("GameUtil.CopyFile(dir .. 'nope', dir .. 'x')").find("CopyFile: cannot read"), std::string::npos);
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_NE(Run("GameUtil.WriteStringToFile(dir .. 'x', {})").find("WriteStringToFile: param 1 or 2 must be string"),
              std::string::npos);

    // A write that cannot complete keeps the old file whole.
    if (geteuid() != 0) {
        fs::create_directories(dir / "ro");
        dir.Write("ro/keep.txt", "old");
        // Without write permission the folder takes no new entries, though an existing file could
        // still be overwritten in place. The expected error therefore depends on the write going
        // through a new entry in the folder. Root passes permission checks, hence the geteuid
        // guard.
        chmod((dir / "ro").c_str(), 0555);
        EXPECT_NE(Run("GameUtil.WriteStringToFile(dir .. 'ro/keep.txt', 'new')").find("WriteStringToFile: "),
                  std::string::npos);
        // Restores the permission so that the folder's contents can be deleted again. The check
        // above is an EXPECT, so this line runs even when it fails.
        chmod((dir / "ro").c_str(), 0755);
        EXPECT_EQ(testing_support::TempDir::Read(dir / "ro/keep.txt"), "old");
    }
}

}  // namespace
}  // namespace storagelua
