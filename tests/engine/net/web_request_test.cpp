/*
 * Exercises web requests against a small HTTP server that runs on its own thread in the same
 * process. A request is built, given headers or limits, and sent; from then on it advances only
 * while the test polls, either through RunUntilDone, a hand-written Poll and Wait loop, or a
 * player's frames. The fixture's mutex, condition variable and release flag let a test hold back
 * the second half of a large body, so partial progress can be observed. Cases for file URLs,
 * unknown schemes, raw header order and TLS do without the fixture and set up their own peer where
 * they need one.
 */
#include "engine/net/web_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "temp_dir.h"

using engine::WebForm;
using engine::WebRequest;
using engine::WebRequestResult;
using engine::WebRequests;

namespace {

class WebRequestTest : public ::testing::Test {
protected:
    // Routes are registered before the listening thread starts, and the method returns only once
    // the server reports that it is running, so a test can connect at once.
    void SetUp() override {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello world", "text/plain");
            res.set_header("X-Answer", "42");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        server_.Get("/bad-utf8", [](const httplib::Request&, httplib::Response& res) {
            // The literal is split because a hex escape takes in every hex digit that follows;
            // written as one piece, the b would become part of the escape.
            res.set_content(std::string("a\xff" "b"), "text/plain");
        });
        server_.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            // 33 is the length of application/x-www-form-urlencoded, so that type is echoed whole.
            // A multipart type is cut three characters into its random boundary.
            std::string out = req.get_header_value("Content-Type").substr(0, 33) + "|";
            if (req.is_multipart_form_data()) {
                // Each part is echoed as name=content;filename;type and closed by a bar, so a
                // plain field shows two adjacent semicolons.
                for (const auto& [name, file] : req.files)
                    out += name + "=" + file.content + ";" + file.filename + ";" + file.content_type + "|";
            } else {
                out += req.body;
            }
            res.set_content(out, "text/plain");
        });
        server_.Put("/put", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.get_header_value("Content-Type") + ":" + req.body, "text/plain");
        });
        server_.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            // The server calls this provider again and again with a growing offset until kLarge
            // bytes have been written.
            res.set_content_provider(kLarge, "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (offset >= kLarge / 2) {
                                             // Hold the second half until the client has seen partial progress.
                                             std::unique_lock lock(mutex_);
                                             // The wait has a time limit, so a test that never
                                             // sets the flag delays the server instead of hanging
                                             // it.
                                             cv_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
                                         }
                                         size_t n = std::min<size_t>({length, 64 * 1024, kLarge - offset});
                                         // No chunk may cross the midpoint, or bytes of the second
                                         // half would leave before the wait above is reached.
                                         if (offset < kLarge / 2) n = std::min(n, kLarge / 2 - offset);
                                         // The letter depends on the position: offset 0 gives a
                                         // block of a, offset 65536 a block of b, and after z it
                                         // starts again. This lets a test check a byte by its
                                         // index.
                                         std::string chunk(n, char('a' + (offset / 65536) % 26));
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        // Every connection is closed after one request. With the single worker below, a connection
        // kept open would hold up the next request.
        server_.set_keep_alive_max_count(1);
        // One server worker: the client still has several requests in flight, and the uninstrumented
        // server library gives ThreadSanitizer no false reports across its workers.
        server_.new_task_queue = [] { return new httplib::ThreadPool(1); };
        // The system picks a free port, so parallel test runs do not collide; a failure gives a
        // value that is not positive.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // listen_after_bind blocks until stop is called, hence the separate thread.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: the flag is set first so that a provider still waiting can finish, then
    // the client drops its transfers, and only then is the server stopped and its thread joined.
    // Without the release, the worker could sit in its wait for up to ten seconds.
    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        cv_.notify_all();
        WebRequests::AbortAll();
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    static constexpr size_t kLarge = 4u << 20;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool release_ = false;
};

TEST_F(WebRequestTest, GetCompletesInPollWithBodyStatusAndHeaders) {
    auto req = WebRequest::Get(Url("/hello"));
    bool called = false;
    req->SetCompleted([&](WebRequest& r) { called = r.IsDone(); });
    req->Send();
    EXPECT_FALSE(req->IsDone());  // Send never completes a network transfer by itself
    EXPECT_EQ(req->result(), WebRequestResult::InProgress);
    ASSERT_TRUE(WebRequests::RunUntilDone(*req, 10000));
    EXPECT_TRUE(called);
    EXPECT_EQ(req->result(), WebRequestResult::Success);
    EXPECT_STREQ(req->resultName(), "Success");
    EXPECT_EQ(req->responseCode(), 200);
    EXPECT_EQ(req->text(), "hello world");
    // The server sent the name as X-Answer; the lookup ignores case.
    EXPECT_EQ(req->GetResponseHeader("x-answer"), "42");
    EXPECT_EQ(req->downloadProgress(), 1.0f);
    EXPECT_EQ(req->error(), "");
    EXPECT_EQ(WebRequests::InFlight(), 0u);
}

TEST_F(WebRequestTest, NotFoundIsProtocolErrorWithBody) {
    auto req = WebRequest::Get(Url("/missing"));
    req->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*req, 10000));
    EXPECT_EQ(req->result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(req->responseCode(), 404);
    EXPECT_EQ(req->text(), "no such page");
    // For an HTTP error the message is the status line, while the body stays readable through
    // text().
    EXPECT_EQ(req->error(), "HTTP/1.1 404 Not Found");
}

TEST_F(WebRequestTest, RedirectIsFollowedAndInvalidUtf8IsReplaced) {
    auto redirected = WebRequest::Get(Url("/redirect"));
    auto bad = WebRequest::Get(Url("/bad-utf8"));
    redirected->Send();
    bad->Send();
    // Sending only queues the transfers, so both are counted before anything has been polled.
    EXPECT_EQ(WebRequests::InFlight(), 2u);
    ASSERT_TRUE(WebRequests::RunUntilDone(*redirected, 10000));
    ASSERT_TRUE(WebRequests::RunUntilDone(*bad, 10000));
    EXPECT_EQ(redirected->responseCode(), 200);
    EXPECT_EQ(redirected->text(), "hello world");
    // data() keeps the bytes as received, while text() replaces the invalid byte FF with the
    // three-byte UTF-8 form of U+FFFD.
    EXPECT_EQ(bad->data(), std::string("a\xff" "b"));
    EXPECT_EQ(bad->text(), "a\xEF\xBF\xBD" "b");
}

TEST_F(WebRequestTest, ConnectionRefusedIsConnectionError) {
    // Bind a port, then close it so nothing listens there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which asks the system for any free one;
    // getsockname then tells which it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);

    auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/");
    req->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*req, 10000));
    EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(req->error().empty());
    // No HTTP response arrived, so there is no status code to report.
    EXPECT_EQ(req->responseCode(), 0);
}

TEST_F(WebRequestTest, FormsUrlEncodedAndMultipartWithFilePart) {
    WebForm plain;
    plain.AddField("name", "a b&c").AddField("n", "1");
    auto encoded = WebRequest::Post(Url("/form"), plain);
    WebForm multi;
    multi.AddField("text", "value").AddBinaryData("upload", std::string("\x01\x02zz", 4), "shot.png", "image/png");
    auto multipart = WebRequest::Post(Url("/form"), multi);
    encoded->Send();
    multipart->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*encoded, 10000));
    ASSERT_TRUE(WebRequests::RunUntilDone(*multipart, 10000));
    // In the encoded form a space becomes %20 rather than a plus sign, and the ampersand inside
    // the value becomes %26 so it cannot be taken for a separator.
    EXPECT_EQ(encoded->text(), "application/x-www-form-urlencoded|name=a%20b%26c&n=1");
    const std::string& got = multipart->data();
    // The boundary differs between requests, so only the fixed start of the type is compared and
    // the parts are searched for one by one.
    EXPECT_EQ(got.rfind("multipart/form-data; boundary=", 0), 0u) << got;
    EXPECT_NE(got.find("|text=value;;"), std::string::npos) << got;
    EXPECT_NE(got.find("|upload=" + std::string("\x01\x02zz", 4) + ";shot.png;image/png|"), std::string::npos) << got;
}

TEST_F(WebRequestTest, PutSendsRawBody) {
    // The explicit length keeps the NUL and what follows it; a string built from the bare literal
    // would stop after raw.
    auto req = WebRequest::Put(Url("/put"), std::string("raw\0body", 8), "application/x-test");
    req->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*req, 10000));
    EXPECT_EQ(req->result(), WebRequestResult::Success);
    // The 23 characters up to the second colon plus the 8 body bytes make 31, with the NUL among
    // them.
    EXPECT_EQ(req->data(), std::string("PUT:application/x-test:raw\0body", 31));
    EXPECT_EQ(req->uploadProgress(), 1.0f);
}

TEST_F(WebRequestTest, ProgressOfLargeBodyRisesToOne) {
    auto req = WebRequest::Get(Url("/large"));
    req->Send();
    float seen = 0.0f, last = 0.0f;
    bool monotonic = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polled by hand rather than with RunUntilDone, since the test has to see the progress between
    // steps. The deadline keeps a stalled transfer from looping forever.
    while (!req->IsDone() && std::chrono::steady_clock::now() < deadline) {
        WebRequests::Poll();
        float p = req->downloadProgress();
        if (p < last) monotonic = false;
        last = p;
        // The first value strictly between 0 and 1 is kept, and only then is the second half
        // released. That is why it must be above 0 and cannot exceed 0.5.
        if (p > 0.0f && p < 1.0f && seen == 0.0f) {
            seen = p;
            std::lock_guard lock(mutex_);
            release_ = true;
            cv_.notify_all();
        }
        WebRequests::Wait(5);
    }
    ASSERT_TRUE(req->IsDone());
    EXPECT_TRUE(monotonic);
    EXPECT_GT(seen, 0.0f);
    EXPECT_LE(seen, 0.5f);
    EXPECT_EQ(req->downloadProgress(), 1.0f);
    ASSERT_EQ(req->data().size(), kLarge);
    // The last byte belongs to block 4194303 / 65536 = 63, and 63 % 26 = 11 gives the letter l.
    EXPECT_EQ(req->data()[kLarge - 1], char('a' + ((kLarge - 1) / 65536) % 26));
}

TEST_F(WebRequestTest, ResponseOverTheLimitIsDataProcessingError) {
    {
        // Released up front, so the server does not pause at the midpoint while this test runs.
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    auto req = WebRequest::Get(Url("/large"));
    // The limit falls inside the server's second block: 65536 bytes fit, 131072 do not. What has
    // been kept by then must not exceed the limit.
    req->SetMaxResponseBytes(100000);
    req->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*req, 10000));
    EXPECT_EQ(req->result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(req->error(), "response larger than 100000 bytes");
    EXPECT_LE(req->data().size(), 100000u);
}

TEST_F(WebRequestTest, AbortCompletesAtOnce) {
    auto req = WebRequest::Get(Url("/large"));
    req->Send();
    WebRequests::Poll();
    // Abort finishes the request on the spot, with no further poll, and takes it out of the
    // in-flight count.
    req->Abort();
    EXPECT_TRUE(req->IsDone());
    EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(req->error(), "Request aborted");
    EXPECT_EQ(WebRequests::InFlight(), 0u);
}

TEST(WebRequestFile, FileUrlReadsLocalFilesAndReportsMissingOnes) {
    testing_support::TempDir dir;
    // The length of 10 covers the embedded NUL, so the comparison below also proves that the file
    // is read as binary.
    auto path = dir.Write("sub/data.bin", std::string("file\0bytes", 10));
    auto ok = WebRequest::Get("file://" + path.string());
    auto missing = WebRequest::Get("file://" + (dir / "nope.bin").string());
    ok->Send();
    missing->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*ok, 5000));
    ASSERT_TRUE(WebRequests::RunUntilDone(*missing, 5000));
    EXPECT_EQ(ok->result(), WebRequestResult::Success);
    EXPECT_EQ(ok->data(), std::string("file\0bytes", 10));
    // A file that cannot be opened is reported like an unreachable host, with an error text.
    EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(missing->error().empty());
}

TEST(WebRequestFile, UnsupportedSchemeFailsCleanly) {
    auto req = WebRequest::Get("ftp://127.0.0.1/x");
    req->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*req, 5000));
    EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
}

// Request headers go out in the order they were set: read the raw request on a plain socket.
TEST(WebRequestHeaders, SentInOrderAndReplacedInPlace) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string raw;
    std::thread peer([&] {
        int c = accept(fd, nullptr, nullptr);
        char buf[4096];
        // A blank line ends the request headers. A single recv may return only part of them, so
        // the loop gathers data until that line arrives or the client closes.
        while (raw.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            raw.append(buf, size_t(n));
        }
        // The content length of 2 matches the body ok; one is subtracted from the size below to
        // leave out the literal's closing NUL.
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        send(c, reply, sizeof reply - 1, 0);
        close(c);
    });
    auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/h");
    req->SetRequestHeader("X-Zeta", "1");
    req->SetRequestHeader("X-Alpha", "2");
    req->SetRequestHeader("X-Mid", "3");
    // Differs from the first header only in case, so it replaces that value. The first spelling
    // and position stay, and the peer sees X-Zeta: 9 ahead of the other two.
    req->SetRequestHeader("x-zeta", "9");
    req->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*req, 10000));
    // The peer thread writes raw, so it is joined before the test looks into the string.
    peer.join();
    close(fd);
    EXPECT_EQ(req->text(), "ok");
    auto z = raw.find("X-Zeta: 9"), a = raw.find("X-Alpha: 2"), m = raw.find("X-Mid: 3");
    ASSERT_NE(z, std::string::npos) << raw;
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(m, std::string::npos);
    EXPECT_LT(z, a);
    EXPECT_LT(a, m);
}

}  // namespace

#include "engine/core/routine.h"
#include "engine/loop/player.h"

namespace {

// A frame routine awaits a web request; the player's Poll phase drives the transfer.
TEST_F(WebRequestTest, AwaitedFromARoutineOnThePlayer) {
    engine::Player player(std::make_shared<engine::ManualClock>(1.0));
    WebRequests::AttachTo(player);
    std::string body;
    int frameDone = 0;
    // A coroutine reaches its captures through the lambda object, so the lambda is kept in a named
    // local that outlives the frames below rather than being called as a temporary.
    auto routine = [&]() -> engine::Routine {
        auto req = WebRequest::Get(Url("/hello"));
        req->Send();
        // Awaiting yields the finished request, and the routine resumes inside one of the player's
        // frames, which the recorded frame number confirms.
        auto done = co_await req;
        body = done->text();
        frameDone = player.framesRun();
    };
    auto h = engine::Routines::Start(routine());
    // The loop is bounded, so a transfer that never ends fails the assertion below instead of
    // hanging.
    for (int i = 0; i < 2000 && !h->IsDone(); ++i) {
        player.Frame();
        WebRequests::Wait(5);
    }
    ASSERT_TRUE(h->IsDone());
    EXPECT_EQ(body, "hello world");
    EXPECT_GT(frameDone, 0);
    engine::Routines::Clear();
}

}  // namespace

#include <cstdlib>

namespace {

// https against a server with a certificate made for this test: trusted through SetCaFile, refused
// without it.
TEST(WebRequestHttps, VerifiesThePeerCertificate) {
    testing_support::TempDir dir;
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // The certificate signs itself and can therefore serve as its own CA file. It names the IP
    // address as a subject alternative name because the URL uses that address as its host, and the
    // key is left without a passphrase so the server can load it.
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate here";
    httplib::SSLServer server(cert.c_str(), key.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("tls ok", "text/plain"); });
    server.set_keep_alive_max_count(1);
    server.new_task_queue = [] { return new httplib::ThreadPool(1); };
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secure";
    auto trusted = WebRequest::Get(url);
    // The CA file belongs to this one request; the second request to the same server, sent after
    // this one succeeded, must still be refused.
    trusted->SetCaFile(cert);
    auto untrusted = WebRequest::Get(url);
    trusted->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*trusted, 10000));
    untrusted->Send();
    ASSERT_TRUE(WebRequests::RunUntilDone(*untrusted, 10000));
    server.stop();
    t.join();
    EXPECT_EQ(trusted->result(), WebRequestResult::Success) << trusted->error();
    EXPECT_EQ(trusted->text(), "tls ok");
    EXPECT_EQ(untrusted->result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(untrusted->error().empty());
}

}  // namespace
