#include <gtest/gtest.h>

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
    EXPECT_FALSE(Log::SetFile((dir / "no/such/folder/x.log").string()));
}
