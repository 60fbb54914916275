/*
 * Checks that log messages reach the listeners and the file sink, and on which thread they are
 * delivered. Messages logged on the main thread reach listeners at once; those from other threads
 * wait until DispatchPending runs. Log is static, so each test removes its listeners and puts back
 * the console and file settings it changed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/log/log.h"
#include "temp_dir.h"

using engine::Log;
using engine::LogMessage;
using engine::LogType;

TEST(Log, ListenersSeeMessagesInOrderAndOtherThreadsAreQueued) {
    Log::SetMainThread();
    Log::SetConsole(false);
    std::vector<LogMessage> seen;
    int id = Log::AddListener([&](const LogMessage& m) { seen.push_back(m); });
    Log::Info("one");
    Log::Exception("boom", "trace line");
    std::thread([] { Log::Warning("from worker"); }).join();
    // The worker is joined, so its message is already queued, yet only the two from this thread
    // have been delivered.
    ASSERT_EQ(seen.size(), 2u);
    Log::DispatchPending();
    Log::RemoveListener(id);
    Log::Error("not seen");
    Log::SetConsole(true);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, LogType::Log);
    EXPECT_EQ(seen[1].type, LogType::Exception);
    EXPECT_EQ(seen[1].stackTrace, "trace line");
    EXPECT_EQ(seen[2].text, "from worker");
}

// Run under ThreadSanitizer too (./run test --tsan): workers log while the main thread is set
// again (as each new Player does), listeners change and queued messages are dispatched.
TEST(Log, ManyThreadsLogWhileTheMainThreadIsSetAgain) {
    Log::SetConsole(false);
    Log::SetMainThread();
    // A plain int is enough: the workers only queue their messages, and the listener runs on this
    // thread.
    int mainSeen = 0;
    int id = Log::AddListener([&](const LogMessage& m) {
        if (m.text == "worker") ++mainSeen;
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < 200; ++i) Log::Info("worker");
        });
    for (int i = 0; i < 200; ++i) {
        Log::SetMainThread();
        int extra = Log::AddListener([](const LogMessage&) {});
        Log::RemoveListener(extra);
        Log::DispatchPending();
    }
    // Joining first means no worker can queue anything after the last dispatch, so the total is
    // exact: 4 threads * 200 messages = 800.
    for (auto& w : workers) w.join();
    Log::DispatchPending();
    Log::RemoveListener(id);
    Log::SetConsole(true);
    EXPECT_EQ(mainSeen, 800) << "every worker message reaches the listener once, on the main thread";
}

TEST(Log, FileSinkWritesOneLinePerMessageWithItsLevel) {
    testing_support::TempDir dir;
    auto file = (dir / "out.log").string();
    ASSERT_TRUE(Log::SetFile(file));
    Log::SetConsole(false);
    Log::Warning("careful");
    Log::Info("中文日志");
    Log::SetFile("");
    Log::SetConsole(true);
    EXPECT_EQ(testing_support::TempDir::Read(file), "[Warning] careful\n[Log] 中文日志\n");
    // SetFile does not create missing parent folders; it returns false instead.
    EXPECT_FALSE(Log::SetFile((dir / "no/such/folder/x.log").string()));
}

TEST(Log, AFailingListenerIsReportedToTheSinksAndTheOthersStillHearTheMessage) {
    testing_support::TempDir dir;
    auto file = (dir / "out.log").string();
    Log::SetMainThread();
    ASSERT_TRUE(Log::SetFile(file));
    Log::SetConsole(false);
    int heard = 0;
    const int failing = Log::AddListener([](const LogMessage&) { throw std::runtime_error("boom"); });
    const int other = Log::AddListener([&](const LogMessage&) { ++heard; });
    Log::Info("hello");
    Log::RemoveListener(failing);
    Log::RemoveListener(other);
    Log::SetFile("");
    Log::SetConsole(true);
    // The report of the failure goes to the file but not back to the listeners, so heard stays 1
    // and the throwing listener cannot set off a chain of further reports.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(testing_support::TempDir::Read(file), "[Log] hello\n[Error] log listener failed: boom\n");
}
