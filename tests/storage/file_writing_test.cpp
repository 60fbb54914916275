/*
 * Checks how files reach the disk: through the queued background writer, through the chunked
 * blocking writer, and through the atomic replacement that writes to a temporary file first. For
 * the queued writer, WriteAsync adds a job, a worker writes it, and Pump or Flush on the main
 * thread books it as done and lets the next one start. The tests read the files back, compare
 * captured log messages and count the files in the directory, so that a leftover temporary file
 * shows up. The plain data holders are checked at the end.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "engine/log/log.h"
#include "util/file/atomic_file.h"
#include "storage/io/byte_array.h"
#include "storage/io/common_user_data.h"
#include "storage/io/ec_io_helper.h"
#include "storage/io/ec_thread_manager.h"
#include "temp_dir.h"

namespace {

using testing_support::TempDir;

// Collects the log messages sent while it is in scope. The listener captures this object's
// address, so it must stay where it was built, and the destructor removes the listener before the
// vector goes away.
struct Logs {
    std::vector<engine::LogMessage> all;
    int id;
    Logs() {
        // Declares the test's thread to be the main one, so that messages logged by a worker can
        // be told apart and held for DispatchPending.
        engine::Log::SetMainThread();
        id = engine::Log::AddListener([this](const engine::LogMessage& m) { all.push_back(m); });
    }
    ~Logs() { engine::Log::RemoveListener(id); }
    std::vector<std::string> Texts(engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& m : all)
            if (m.type == type) out.push_back(m.text);
        return out;
    }
};

// Counts regular files in all subdirectories, hidden ones included. A link to a regular file
// counts as well, because the test follows links.
size_t FileCount(const TempDir& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) n += e.is_regular_file();
    return n;
}

TEST(ECThreadManager, WritesInOrderAndDropsSecondWriteToQueuedPath) {
    TempDir dir;
    Logs logs;
    ECThreadManager m;
    const std::string a = (dir / "a.txt").string(), b = (dir / "b.txt").string(), c = (dir / "c.txt").string();
    // The old text is longer than the new one, so reading back exactly "first" shows that the file
    // was replaced and no tail of the old text remained.
    dir.Write("a.txt", "old content that is longer");
    m.WriteAsync(std::string_view("first"), a);
    m.WriteAsync(std::string_view("second"), a);  // same path, still queued: dropped
    m.WriteAsync(std::string_view("bee"), b);
    m.WriteAsync(std::string_view("sea"), c);
    // Neither an empty text nor an empty path is queued, and the second write to a is dropped, so
    // three of the six calls remain in the queue.
    m.WriteAsync(std::string_view(""), c);
    m.WriteAsync(std::string_view("x"), "");
    EXPECT_EQ(m.pendings.size(), 3u);
    EXPECT_TRUE(m.writing);
    // Returns once all queued jobs are written and booked, which makes it valid to read the files
    // right after it.
    m.Flush();
    EXPECT_FALSE(m.writing);
    EXPECT_TRUE(m.pendings.empty());
    EXPECT_EQ(TempDir::Read(a), "first");
    EXPECT_EQ(TempDir::Read(b), "bee");
    EXPECT_EQ(TempDir::Read(c), "sea");

    const auto info = logs.Texts(engine::LogType::Log);
    ASSERT_EQ(info.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const std::string& path = i == 0 ? a : i == 1 ? b : c;
        // Searching backwards from position 0 can match just at the start, so this tests the
        // prefix. Checking by index also proves that the jobs finished in the order a, b, c.
        EXPECT_EQ(info[i].rfind("写入文件成功=" + path + "  ", 0), 0u) << info[i];
    }
    // A path whose earlier job completed is written again.
    m.WriteAsync(std::string_view("again"), a);
    m.Flush();
    EXPECT_EQ(TempDir::Read(a), "again");
    EXPECT_EQ(FileCount(dir), 3u);  // no temporary files left
}

TEST(ECThreadManager, FailingWriteIsLoggedAndQueueGoesOn) {
    TempDir dir;
    Logs logs;
    ECThreadManager m;
    const std::string bad = (dir / "no-such-folder" / "x.txt").string();
    const std::string good = (dir / "ok.txt").string();
    m.WriteAsync(std::string_view("lost"), bad);
    m.WriteAsync(std::string_view("kept"), good);
    // The first job fails at the head of the queue. It has to be removed like a finished one, or
    // the second would never start and this call would not return.
    m.Flush();
    EXPECT_EQ(TempDir::Read(good), "kept");
    const auto errors = logs.Texts(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("写入文件失败=" + bad, 0), 0u) << errors[0];
    // The failed path is free again.
    std::filesystem::create_directory(dir / "no-such-folder");
    m.WriteAsync(std::string_view("now"), bad);
    m.Flush();
    EXPECT_EQ(TempDir::Read(bad), "now");
}

TEST(ECThreadManager, PumpBooksCompletionOnTheMainThreadOnly) {
    TempDir dir;
    ECThreadManager m;
    m.WriteAsync(std::string_view("1"), (dir / "1").string());
    m.WriteAsync(std::string_view("2"), (dir / "2").string());
    // Until Pump runs, the first job stays at the head and the second does not start.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Holds however fast the worker is: a finished job leaves the queue in Pump, and nothing has
    // called it yet.
    EXPECT_EQ(m.pendings.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "2"));
    while (!m.pendings.empty()) m.Pump();
    EXPECT_EQ(TempDir::Read(dir / "2"), "2");
}

TEST(ECThreadManager, DestructionFinishesQueuedWrites) {
    TempDir dir;
    {
        // The inner scope ends without Pump or Flush, so the destructor has to work off all five
        // jobs, including the four that have not started.
        ECThreadManager m;
        for (int i = 0; i < 5; ++i) m.WriteAsync(std::string_view("v"), (dir / std::to_string(i)).string());
    }
    EXPECT_EQ(FileCount(dir), 5u);
}

TEST(ECIOHelper, WritesInChunksAndBlocksUntilDone) {
    TempDir dir;
    Logs logs;
    ECIOHelper io;
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    const auto path = (dir / "chunks.bin").string();
    io.WriteToPath(bytes, path);
    // 100 bytes in chunks of at most 32 make 32 + 32 + 32 + 4.
    EXPECT_EQ(io.LastWriteChunks(), (std::vector<int>{32, 32, 32, 4}));
    EXPECT_EQ(TempDir::Read(path), std::string(bytes.begin(), bytes.end()));
    // The worker's message is held back until the main thread dispatches it; without this call the
    // listener would not have received it.
    engine::Log::DispatchPending();  // written on the worker thread
    EXPECT_EQ(logs.Texts(engine::LogType::Log), std::vector<std::string>{"文件写入完成"});

    io.WriteToPath({1, 2, 3}, path);  // written again once the earlier write finished
    // The record covers the latest write alone; the four chunks of the earlier one are gone.
    EXPECT_EQ(io.LastWriteChunks(), (std::vector<int>{3}));
    EXPECT_EQ(TempDir::Read(path), std::string("\x01\x02\x03"));

    // Empty data creates no file and is not reported as an error, so the single error below
    // belongs to the write into the missing folder.
    io.WriteToPath({}, (dir / "empty.bin").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.bin"));
    io.WriteToPath({1}, (dir / "missing" / "x.bin").string());
    const auto errors = logs.Texts(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("文件写入失败:", 0), 0u);
    EXPECT_EQ(FileCount(dir), 1u);
}

TEST(AtomicFile, UncommittedWriteLeavesTargetUntouched) {
    TempDir dir;
    const auto target = dir.Write("save.dat", "old");
    {
        util::file::AtomicFile f;
        ASSERT_TRUE(f.Open(target));
        // 18 is the full length of the text: all bytes are written, and the commit alone is
        // missing.
        ASSERT_TRUE(f.Write("new-but-unfinished", 18));
    }  // dies without Commit, as a crash mid-write would
    EXPECT_EQ(TempDir::Read(target), "old");
    // The destructor removed the temporary file, so the untouched target is the only file left.
    EXPECT_EQ(FileCount(dir), 1u);
    std::string error;
    // The parent folder is missing, so no temporary file can be made there; the call returns false
    // and names the path in the error text.
    EXPECT_FALSE(util::file::WriteFileAtomic(dir / "nope" / "f", std::string_view("x"), &error));
    EXPECT_NE(error.find("nope"), std::string::npos);
}

TEST(AtomicFile, LongNamesLinksAndModes) {
    TempDir dir;
    // A name of 250 characters is valid, and so stays writable.
    const auto longName = dir / std::string(250, 'n');
    std::string error;
    EXPECT_TRUE(util::file::WriteFileAtomic(longName, std::string_view("long"), &error)) << error;
    EXPECT_EQ(TempDir::Read(longName), "long");

    // A link is written through: its target gets the content, the link stays a link.
    const auto real = dir.Write("real.dat", "old");
    const auto link = dir / "link.dat";
    // The target is relative and has to be resolved against the folder of the link, not the
    // working directory.
    std::filesystem::create_symlink("real.dat", link);
    ASSERT_TRUE(util::file::WriteFileAtomic(link, std::string_view("new"), &error)) << error;
    // Renaming the temporary file over the link's own path would have turned the link into a
    // regular file and left real.dat with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::Read(real), "new");

    // An existing file keeps its permissions.
    for (auto perms : {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0755)}) {
        std::filesystem::permissions(real, perms);
        ASSERT_TRUE(util::file::WriteFileAtomic(real, std::string_view("again"), &error)) << error;
        EXPECT_EQ(std::filesystem::status(real).permissions(), perms);
    }
    EXPECT_EQ(FileCount(dir), 3u);  // the three names, no temporary file
}

TEST(AtomicFile, TemporaryFilesOfDeadWritersAreRemoved) {
    TempDir dir;
    const auto target = dir / "save.dat";
    // A writer killed after it wrote part of the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        util::file::AtomicFile f;
        if (f.Open(target) && f.Write("partial", 7)) _exit(0);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(FileCount(dir), 1u);  // the killed writer's temporary file
    // One with this process's pid that it does not have open (an earlier process's), one of a
    // live process and an unrelated hidden file.
    dir.Write(".ecs-tmp-" + std::to_string(getpid()) + "-99999", "x");
    // Process 1 is running for as long as the system is, so this file counts as in use and must be
    // kept.
    dir.Write(".ecs-tmp-1-5", "live");
    dir.Write(".ecs-tmp-notes", "mine");

    std::string error;
    // The clean-up happens as part of an ordinary write into the same folder; no separate call is
    // needed.
    ASSERT_TRUE(util::file::WriteFileAtomic(target, std::string_view("whole"), &error)) << error;
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    // Comparing the complete set of names catches both a stale file that was kept and a foreign
    // one that was deleted.
    EXPECT_EQ(names, (std::set<std::string>{".ecs-tmp-1-5", ".ecs-tmp-notes", "save.dat"}));
    EXPECT_EQ(TempDir::Read(target), "whole");
}

TEST(DataHolders, ByteArrayAndCommonUserData) {
    ByteArray a({0, 255, 7});
    EXPECT_EQ(a.get_bytes(), (std::vector<uint8_t>{0, 255, 7}));
    CommonUserData d;
    EXPECT_EQ(d.get_strValue(), "");
    EXPECT_EQ(d.get_intValue() + d.get_xIndex() + d.get_yIndex(), 0);
    d.set_xIndex(-3);
    EXPECT_EQ(d.get_xIndex(), -3);
}

}  // namespace
