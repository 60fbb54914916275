// The downloader against a real HTTP server on 127.0.0.1.
#include "resources/downloader/resource_downloader.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boot/config/ec_global.h"
#include "engine/core/game_object.h"
#include "engine/core/singleton.h"
#include "engine/net/web_request.h"
#include "harness/player_harness.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/sdk/analytics_sdk.h"
#include "resources/crypto/md5_stream.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using Entry = ResourceDownloader::Entry;

namespace {

std::string Md5(const std::string& bytes) {
    resources::Md5Stream m;
    m.Update(bytes);
    return m.FinishHex();
}

// Runs the server on its own thread while the test drives the downloader frame by frame. The mutex
// guards files, hits and ranges, which both threads use.
class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceDownloader::RegisterType();
        // The last group also takes slashes, so "textures/ui" arrives as one name. The handler
        // runs on a server thread, hence the lock.
        server.Get(R"(/res/version[^/]+/[^/]+/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::string name = req.matches[1];
            std::lock_guard<std::mutex> lock(mutex);
            ++hits[name];
            // Empty when the request has no Range header.
            ranges[name] = req.get_header_value("Range");
            if (name == "cut.bin") {
                // Half the body, then the connection drops.
                const std::string half = files[name].substr(0, files[name].size() / 2);
                // Promises the full size but delivers half. For 200000 bytes the first call writes
                // 100000; the next comes with offset 100000, returns false, and the connection
                // ends short of the promised length.
                res.set_content_provider(files[name].size(), "application/octet-stream",
                                         [half](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset >= half.size()) return false;
                                             sink.write(half.data(), half.size());
                                             return true;
                                         });
                return;
            }
            // find() rather than [], so that asking for an unknown name does not create an empty
            // file entry and gets a 404.
            auto it = files.find(name);
            if (it == files.end()) {
                res.status = 404;
                res.set_content("missing", "text/plain");
                return;
            }
            res.set_content(it->second, "application/octet-stream");  // honours Range with 206
        });
        server.set_keep_alive_timeout(1);  // stopping waits for idle connections
        // The system picks a free port. It is bound before the thread starts, so the number is
        // known when the base URL is built.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ECGlobal::m_baseDownloadResourceURL = "http://127.0.0.1:" + std::to_string(port) + "/res/";
        analytics = std::make_shared<platform_sdk::FakeAnalytics>();
        platform_sdk::SetAnalyticsSdk(analytics);
        TalkingDataInterface::Reset();
        // The bridge drops events sent before its start, so without this Statuses() would have
        // nothing to read.
        TalkingDataInterface::OnStart();
        downloader = ResourceDownloader::GetInstance();
        folder = ECGlobal::AssetBundlesDownloadPath();
    }
    void TearDown() override {
        // Stopping makes listen_after_bind return, and only then can the join finish. The thread
        // must be joined before the fixture is destroyed, as the handler uses its members.
        server.stop();
        thread.join();
        TalkingDataInterface::Reset();
        platform_sdk::SetAnalyticsSdk(nullptr);
        ResourceDownloader::m_Instance = nullptr;
        engine::SetSingletonInstance<ResourceDownloader>(nullptr);
    }
    void Serve(const std::string& name, std::string bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        files[name] = std::move(bytes);
    }
    // Starts a run and waits until it is over.
    void RunAll(std::vector<Entry>& queue, QZLanguage* table) {
        // The caller's queue and table stay alive for the whole run, because this function returns
        // only after the wait.
        downloader->StartRoutine(downloader->UpdateResources(queue, table));
        // A failed ASSERT leaves this helper only; the calling test goes on with its own checks.
        ASSERT_TRUE(FramesUntilFinished());
    }
    // Runs frames (eachFrame before each) until the run is over; false after a minute. Between frames
    // it waits for the sockets of the transfers in flight; once none is left, the worker that puts
    // files in place has no socket to wait on, and the wait is a short pause: a fixed number of
    // frames would end before a slow disk has flushed.
    bool FramesUntilFinished(const std::function<void()>& eachFrame = {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!downloader->GetDownloadIsFinished()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (eachFrame) eachFrame();
            if (engine::WebRequests::InFlight() > 0) engine::WebRequests::Wait(5);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            h.Frame();
        }
        return true;
    }
    std::vector<std::string> Statuses() {
        std::vector<std::string> out;
        // An event without a status still gives an entry, an empty string.
        for (const auto& r : analytics->Calls("track")) out.push_back(r["properties"].value("status", ""));
        return out;
    }
    std::string Read(const std::string& name) { return testing_support::TempDir::Read(fs::path(folder) / name); }

    testing_support::PlayerHarness h;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::map<std::string, int> hits;
    std::map<std::string, std::string> ranges;
    std::shared_ptr<platform_sdk::FakeAnalytics> analytics;
    ResourceDownloader* downloader = nullptr;
    std::string folder;
};

TEST_F(DownloaderTest, DownloadsVerifiesAndRecordsEachSuccess) {
    EXPECT_TRUE(downloader->GetDownloadIsError());  // before the first run
    Serve("a.ab", "alpha");
    Serve("textures/ui", "texture bytes");
    Serve("bad.ab", "tampered");
    QZLanguage table("a.ab = old\nkeep = 1\n");
    // One entry for each outcome: a good file, a body that does not match its hash, a good file in
    // a subfolder, and a name the server answers with 404.
    std::vector<Entry> queue{{"a.ab", Md5("alpha")},
                             {"bad.ab", Md5("original")},
                             {"textures/ui", Md5("texture bytes")},
                             {"gone.ab", Md5("x")}};
    RunAll(queue, &table);
    EXPECT_TRUE(downloader->GetDownloadIsError());
    EXPECT_EQ(Read("a.ab"), "alpha");
    EXPECT_EQ(Read("textures/ui"), "texture bytes");  // its folder was made
    EXPECT_FALSE(fs::exists(fs::path(folder) / "bad.ab"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "bad.ab.part"));
    // bad.ab and gone.ab. A failure does not stop the run, since textures/ui comes after bad.ab in
    // the queue and still succeeds.
    ASSERT_EQ(downloader->m_webFaileds.size(), 2u);
    EXPECT_EQ(downloader->GetDownloads().size(), 2u);
    // The local version file lists the successes, with a byte-order mark, and keeps the rest.
    EXPECT_EQ(Read(ECGlobal::VersionFileName),
              "\xEF\xBB\xBF" "a.ab = " + Md5("alpha") + "\nkeep = 1\ntextures/ui = " + Md5("texture bytes") + "\n");
    const auto statuses = Statuses();
    // The two failures report different statuses. The search compares whole strings, so the longer
    // MD5 text cannot satisfy the check for the plain one below.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "资源下载失败-md5效验失败"), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "资源下载失败"), statuses.end());
    EXPECT_NE(ranges["a.ab"].size(), 1u);  // no Range without a part file
}

TEST_F(DownloaderTest, FiveInFlightOneNewPerFrame) {
    std::vector<Entry> queue;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i);
        Serve(name, name);
        queue.push_back({name, Md5(name)});
    }
    downloader->StartRoutine(downloader->UpdateResources(queue, nullptr));
    std::vector<size_t> inFlight;
    for (int i = 0; i < 5; ++i) {
        h.Frame();
        // A small file may already be past its transfer when the frame ends. Adding up the three
        // lists counts every entry started so far, wherever it has got to, so the sum grows by
        // exactly one per frame.
        inFlight.push_back(downloader->GetRequests().size() + downloader->GetCommitting().size() +
                           downloader->GetDownloads().size());
    }
    EXPECT_EQ(inFlight, (std::vector<size_t>{1, 2, 3, 4, 5}));
    // Twelve files with a limit of five: the limit is checked before each remaining frame, while
    // finished transfers make room for new ones.
    EXPECT_TRUE(FramesUntilFinished([&] { EXPECT_LE(downloader->GetRequests().size(), 5u); }));
    EXPECT_FALSE(downloader->GetDownloadIsError());
    EXPECT_EQ(downloader->GetDownloads().size(), 12u);


    std::vector<Entry> none;
    downloader->StartRoutine(downloader->UpdateResources(none, nullptr));
    // No frame is run in between: an empty queue finishes inside StartRoutine.
    EXPECT_TRUE(downloader->GetDownloadIsFinished());
    EXPECT_FALSE(downloader->GetDownloadIsError());
}

TEST_F(DownloaderTest, ACutDownloadLeavesNoFileAndResumesWithARange) {
    const std::string whole(200000, 'z');
    Serve("cut.bin", whole);
    std::vector<Entry> queue{{"cut.bin", Md5(whole)}};
    RunAll(queue, nullptr);
    EXPECT_TRUE(downloader->GetDownloadIsError());
    EXPECT_FALSE(fs::exists(fs::path(folder) / "cut.bin"));  // never a half file under the name
    const auto partSize = fs::file_size(fs::path(folder) / "cut.bin.part");
    // The 100000 bytes that arrived are kept in the part file, to be continued later.
    EXPECT_EQ(partSize, whole.size() / 2);

    // The server is whole again: the next run continues the part with a range request.
    {
        std::lock_guard<std::mutex> lock(mutex);
        files["whole.bin"] = whole;
    }
    // The handler cuts "cut.bin" every time, so the part is renamed to belong to a name that is
    // served whole. The next run finds it by that name alone.
    fs::rename(fs::path(folder) / "cut.bin.part", fs::path(folder) / "whole.bin.part");
    std::vector<Entry> again{{"whole.bin", Md5(whole)}};
    RunAll(again, nullptr);
    EXPECT_FALSE(downloader->GetDownloadIsError());
    // With 100000 bytes on disk the request asks for "bytes=100000-", the first byte still
    // missing.
    EXPECT_EQ(ranges["whole.bin"], "bytes=" + std::to_string(partSize) + "-");
    // The old half and the new half must join without a gap or overlap for this to match.
    EXPECT_EQ(Read("whole.bin"), whole);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "whole.bin.part"));
}

TEST_F(DownloaderTest, HostileNamesAndOversizedBodiesFailWithoutWriting) {
    Serve("big.ab", std::string(300000, 'b'));
    // Six names that must be refused, for climbing out, an absolute path, a backslash, a colon, an
    // empty segment and no name at all, followed by one good name with too large a body.
    std::vector<Entry> queue{{"../escape", "x"}, {"/abs", "x"}, {"a\\b", "x"}, {"C:x", "x"},
                             {"a//b", "x"},      {"", "x"},     {"big.ab", Md5(std::string(300000, 'b'))}};
    // Set before the run: 1000 bytes are expected for a body of 300000. The hash of big.ab is
    // correct, so only the size can make it fail.
    downloader->SetExpectedSizes({{"big.ab", 1000}});
    RunAll(queue, nullptr);
    EXPECT_EQ(downloader->m_webFaileds.size(), 7u);
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escape"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "big.ab"));
    // Refused before a request is made. A request would show up under one of the two spellings,
    // depending on whether the path was normalised on the way.
    EXPECT_EQ(hits.count("../escape") + hits.count("escape"), 0u);
}

TEST_F(DownloaderTest, AFileThatCannotBePutInPlaceFailsAndTheOthersAreRecorded) {
    Serve("blocked", "blocked bytes");
    Serve("fine", "fine bytes");
    // The child keeps the folder from being empty, so a file cannot simply be renamed over it.
    fs::create_directories(fs::path(folder) / "blocked" / "child");  // a folder holds the name
    QZLanguage table;
    std::vector<Entry> queue{{"blocked", Md5("blocked bytes")}, {"fine", Md5("fine bytes")}};
    downloader->StartRoutine(downloader->UpdateResources(queue, &table));
    // Shows that the check inside the loop ran at least once; with no entry ever seen between
    // verified and in place, it would pass without testing anything.
    bool sawVerifiedNotYetDownloaded = false;
    ASSERT_TRUE(FramesUntilFinished([&] {
        // A verified file is not reported downloaded before it is in place.
        for (const auto& e : downloader->GetCommitting()) {
            sawVerifiedNotYetDownloaded = true;
            for (const auto& d : downloader->GetDownloads()) EXPECT_NE(d.first, e.first);
        }
    }));
    EXPECT_TRUE(sawVerifiedNotYetDownloaded);
    EXPECT_TRUE(downloader->GetDownloadIsError());
    ASSERT_EQ(downloader->m_webFaileds.size(), 1u);
    EXPECT_EQ(downloader->m_webFaileds[0].first, "blocked");
    // Unlike a cut download, a verified file that cannot be placed leaves no part behind.
    EXPECT_FALSE(fs::exists(fs::path(folder) / "blocked.part"));
    EXPECT_EQ(Read("fine"), "fine bytes");
    // Finished means the version file is written too.
    EXPECT_EQ(Read(ECGlobal::VersionFileName), "\xEF\xBB\xBF" "fine = " + Md5("fine bytes") + "\n");
}

// A name is one or more non-empty segments joined by forward slashes, with no segment equal to "."
// or "..". Dots inside a segment are fine, as in "a.b/c.d". Backslashes and colons are refused,
// which also rules out Windows drive paths such as "c:/x".
TEST(DownloaderNames, SafeNames) {
    for (const char* ok : {"a", "ab_lua", "textures/ui", "a.b/c.d"}) EXPECT_TRUE(ResourceDownloader::IsSafeName(ok)) << ok;
    for (const char* bad : {"", "/a", "a/", "a//b", "..", "a/../b", "./a", "a\\b", "C:", "c:/x"})
        EXPECT_FALSE(ResourceDownloader::IsSafeName(bad)) << bad;
}

}  // namespace
