// QZHttpRequest against a real HTTP server on 127.0.0.1.
#include "network/http/qz_http_request.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/singleton.h"
#include "engine/net/web_request.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using Pairs = QZHttpRequest::Pairs;

namespace {

// Runs QZHttpRequest's routines against an httplib server that lives in the test process and
// listens on its own thread. A test passes a routine to Start, then pumps frames through Until
// while callbacks append to a local vector, and finally compares that vector with what the
// server's handlers are known to answer. Handlers share posts and stopping with the test thread,
// which is why those two are atomic. SetUp has to see the server running before a test begins, and
// TearDown has to release stalled handlers and clear the singleton before the next test builds its
// own.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        QZHttpRequest::RegisterType();
        server.Get("/text", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hello " + req.get_header_value("X-Token"), "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            ++posts;
            // Both content types are cut to 33 characters: that is exactly the length of
            // "application/x-www-form-urlencoded", and for multipart it ends after "boundary=---",
            // which drops the part of the boundary the expected text cannot know.
            std::string out = req.get_header_value("Content-Type").substr(0, 33) + "|";
            if (req.is_multipart_form_data()) {
                // req.files is a multimap ordered by field name, so "file" comes before "k"
                // whatever order the client sent them in. A plain field has no filename and leaves
                // an empty slot, as in "k=v;|".
                for (const auto& [name, f] : req.files) out += name + "=" + f.content + ";" + f.filename + "|";
            } else {
                out += req.body;
            }
            res.set_content(out, "text/plain");
        });
        server.Post("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        server.Put("/put", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        server.Post("/cut", [](const httplib::Request&, httplib::Response& res) {
            // The response announces 100000 bytes, but the second call of the provider arrives
            // with offset 50000 and returns false, so the client gets half of the promised body.
            res.set_content_provider(100000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // the connection drops mid-body
                                         std::string half(50000, 'h');
                                         sink.write(half.data(), half.size());
                                         return true;
                                     });
        });
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream", [this](size_t offset, size_t, httplib::DataSink& sink) {
                // One byte goes out first so that the body has begun; later calls then hold the
                // transfer open for at most 500 * 10 ms = 5 s, or until TearDown sets stopping.
                if (offset == 0) {
                    sink.write("x", 1);
                    return true;
                }
                for (int i = 0; i < 500 && !stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return false;
            });
        });
        server.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        // Binding comes before the thread starts, so port is already known to the test thread;
        // listen_after_bind blocks and therefore needs a thread of its own.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        http = QZHttpRequest::GetInstance();
    }
    void TearDown() override {
        // Set before stop() and join(), because a handler still inside the /stall loop would
        // otherwise hold them up for the rest of its 5 s.
        stopping = true;
        // The stall time is static and would carry over from the test that shortens it.
        QZHttpRequest::m_StallSeconds = QZHttpRequest::kStallSeconds;
        server.stop();
        thread.join();
        // The instance is reachable through two static places, and both have to be cleared or the
        // next test would start with a pointer from this one.
        QZHttpRequest::m_Instance = nullptr;
        engine::SetSingletonInstance<QZHttpRequest>(nullptr);
    }
    std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
    void Start(engine::Routine r) { http->StartRoutine(std::move(r)); }
    // Alternates waiting on web requests with running a frame, since routines move on in frames.
    // It gives up after 1000 rounds. The ASSERT returns from this helper alone, so a test that
    // timed out still runs its remaining lines.
    template <class Pred>
    void Until(Pred pred) {
        for (int i = 0; i < 1000 && !pred(); ++i) {
            engine::WebRequests::Wait(5);
            h.Frame();
        }
        ASSERT_TRUE(pred());
    }

    testing_support::PlayerHarness h;
    httplib::Server server;
    // Must be joined before the fixture is destroyed: destroying a joinable std::thread ends the
    // process, and the handlers use members through this.
    std::thread thread;
    int port = 0;
    std::atomic<int> posts{0};
    std::atomic<bool> stopping{false};
    QZHttpRequest* http = nullptr;
};

TEST_F(HttpTest, ResultsReachTheCallbacksWithTheirArguments) {
    std::vector<std::string> got;
    auto record = [&](bool ok, const std::string& text) { got.push_back((ok ? "T:" : "F:") + text); };
    // A 404 counts as a failure, yet the callback still receives the response body, giving "F:not
    // here".
    Start(http->HttpGet(Url("/missing"), {}, record));
    // The header value with a line break does not stop the request: X-Token still arrives and the
    // answer is "hello t1".
    Start(http->HttpGet(Url("/text"), {{"X-Token", "t1"}, {"X-Bad", "a\r\nInjected: 1"}}, record));
    // The whole string is escaped as one piece, so its own "=" and "&" become %3d and %26 and no
    // longer separate fields.
    Start(http->HttpPostString(Url("/echo"), "a=1&b c", {}, record));
    // The bytes go out with the PUT method; the handler puts req.method in its answer to prove it.
    Start(http->HttpPostBytes(Url("/put"), "raw", {}, record));
    Start(http->HttpPost(Url("/echo"), {{"k", "v"}}, {}, {}, "", record));
    // A file entry switches the form from urlencoded to multipart, and the part gets the filename
    // file.dat.
    Start(http->HttpPost(Url("/echo"), {{"k", "v"}}, {{"file", "BYTES"}}, {}, "", record));
    Until([&] { return got.size() == 6; });
    // Six requests finish in no fixed order. Sorting is by byte value, so "T:PUT" comes before the
    // lowercase entries.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{
                       "F:not here",
                       "T:PUT:raw",
                       "T:application/x-www-form-urlencoded|a%3d1%26b%20c",
                       "T:application/x-www-form-urlencoded|k=v",
                       "T:hello t1",
                       "T:multipart/form-data; boundary=---|file=BYTES;file.dat|k=v;|",
                   }));
}

TEST_F(HttpTest, TextAndCachedTexture) {
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    std::vector<std::string> got;
    Start(http->RequestHttpTxt(Url("/text?token=secret"), [&](const std::string& t) { got.push_back(t); }));
    // On a 404 this callback is not called; the failure shows up in the log, checked at the end of
    // the test.
    Start(http->RequestHttpTxt(Url("/missing"), [&](const std::string& t) { got.push_back("never"); }));
    const std::string cached = (dir / "img.png").string();
    Start(http->RequestHttpTexture(Url("/text"), cached, [&](const std::string& b) { got.push_back("tex:" + b); }));
    Until([&] { return got.size() == 2; });
    // The two awaited entries come from the /text requests, so /missing may still be running here.
    // Draining the requests and running two more frames lets its routine write the log line.
    Until([&] { return engine::WebRequests::InFlight() == 0; });
    h.Frames(2);
    EXPECT_EQ(testing_support::TempDir::Read(cached), "hello ");
    // A cached file answers inside the call, before it returns, with no request.
    Start(http->RequestHttpTexture(Url("/nothing"), cached, [&](const std::string& b) { got.push_back("cached:" + b); }));
    // No frame is pumped before this check. The server has no /nothing handler, so the text can
    // come from the cached file alone.
    EXPECT_EQ(got.back(), "cached:hello ");
    EXPECT_FALSE(log.Contains("secret"));  // queries are not logged
    EXPECT_TRUE(log.Contains("http请求失败:" + Url("/missing")));
}

TEST_F(HttpTest, DownloadsOfOneFileShareOneRequestAndFailuresLeaveNoFile) {
    testing_support::TempDir dir;
    const std::string target = (dir / "dl.bin").string();
    std::vector<std::string> got;
    auto record = [&](int n) {
        // n is captured by value because record has returned long before the callback runs; a
        // reference to it would dangle.
        return [&, n](bool ok, const std::string& text, const std::string& bytes) {
            got.push_back(std::to_string(n) + (ok ? ":T:" : ":F:") + bytes);
        };
    };
    // The target path decides what is shared, not the form: the three calls send different n, but
    // the first one's request serves them all.
    for (int i = 1; i <= 3; ++i) Start(http->HttpPostDownload(Url("/echo"), {{"n", std::to_string(i)}}, target, record(i)));
    Until([&] { return got.size() == 3; });
    EXPECT_EQ(posts.load(), 1);
    // The callbacks run in the order the calls joined, each with the bytes of the n=1 request.
    EXPECT_EQ(got, (std::vector<std::string>{"1:T:application/x-www-form-urlencoded|n=1",
                                             "2:T:application/x-www-form-urlencoded|n=1",
                                             "3:T:application/x-www-form-urlencoded|n=1"}));
    EXPECT_TRUE(http->m_PendingList.empty());

    // A server that stops mid-body: failure, and no file under the target name.
    got.clear();
    const std::string cut = (dir / "cut.bin").string();
    Start(http->HttpPostDownload(Url("/cut"), {}, cut, record(4)));
    Until([&] { return got.size() == 1; });
    EXPECT_EQ(got[0], "4:F:");
    EXPECT_FALSE(fs::exists(cut));

    // A write that fails (the target's folder is a file) reaches the callbacks and clears the entry;
    // a later download of the same file works.
    got.clear();
    testing_support::WriteFile(dir / "blocker", "x");
    const std::string blocked = (dir / "blocker/f.bin").string();
    Start(http->HttpPostDownload(Url("/echo"), {}, blocked, record(5)));
    Until([&] { return got.size() == 1; });
    EXPECT_EQ(got[0], "5:F:");
    EXPECT_TRUE(http->m_PendingList.empty());
    fs::remove(dir / "blocker");
    fs::create_directories(dir / "blocker");
    Start(http->HttpPostDownload(Url("/echo"), {}, blocked, record(6)));
    Until([&] { return got.size() == 2; });
    // The first four characters hold the number and the outcome, "6:T:"; the echoed body after
    // them is not compared.
    EXPECT_EQ(got[1].substr(0, 4), "6:T:");

    // An empty response writes no file even with a write path.
    bool done = false;
    const std::string none = (dir / "none.bin").string();
    // An empty body is still a success. done takes the value of ok, so a failure would leave it
    // false and time out in Until.
    Start(http->HttpPost(Url("/empty"), {}, {}, {}, none, [&](bool ok, const std::string&) { done = ok; }));
    Until([&] { return done; });
    EXPECT_FALSE(fs::exists(none));
}

// A callback that downloads the same file again starts a new transfer instead of joining the list
// being called (which would never end).
TEST_F(HttpTest, ADownloadStartedFromItsOwnCallbackIsANewTransfer) {
    testing_support::TempDir dir;
    const std::string target = (dir / "again.bin").string();
    std::vector<std::string> got;
    // Declared in the test's scope because the second download finishes after the first callback
    // has returned.
    std::function<void(bool, const std::string&, const std::string&)> again = [&](bool ok, const std::string&, const std::string&) {
        got.push_back(ok ? "second" : "second failed");
    };
    Start(http->HttpPostDownload(Url("/echo"), {}, target, [&](bool ok, const std::string&, const std::string&) {
        got.push_back(ok ? "first" : "first failed");
        Start(http->HttpPostDownload(Url("/echo"), {}, target, again));
    }));
    Until([&] { return got.size() == 2; });
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
    // Two posts prove that the second call did not reuse the first answer.
    EXPECT_EQ(posts.load(), 2);
    EXPECT_TRUE(http->m_PendingList.empty());
}

// A server that stops sending mid-body fails the transfer after the stall time.
TEST_F(HttpTest, AStalledTransferFails) {
    // One second is well below the 5 s for which /stall holds the connection, so the client's own
    // limit ends the transfer first.
    QZHttpRequest::m_StallSeconds = 1;
    std::vector<std::string> got;
    Start(http->HttpGet(Url("/stall"), {}, [&](bool ok, const std::string&) { got.push_back(ok ? "ok" : "failed"); }));
    for (int i = 0; i < 1000 && got.empty(); ++i) {
        engine::WebRequests::Wait(5);
        h.Frame();
    }
    EXPECT_EQ(got, (std::vector<std::string>{"failed"}));
}

TEST(HttpEscape, FormBody) {
    // The text is treated as a single value and escapes use lowercase hex: "=" is byte 3d and
    // becomes %3d.
    EXPECT_EQ(QZHttpRequest::EscapeFormBody("a=1&b c"), "a%3d1%26b%20c");
    EXPECT_EQ(QZHttpRequest::EscapeFormBody("@;:<>?\"'/\\!#%+$,{}|^[]`~"),
              "%40%3b%3a%3c%3e%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60~");
    // Escaping works byte by byte, so a lone \xe4 that is not valid UTF-8 still becomes %e4.
    EXPECT_EQ(QZHttpRequest::EscapeFormBody("\n\x7f\xe4"), "%0a%7f%e4");
    // The cut is at the "?", which takes the fragment along with the query.
    EXPECT_EQ(QZHttpRequest::LoggedUrl("http://h/p?token=1#f"), "http://h/p");
}

}  // namespace
