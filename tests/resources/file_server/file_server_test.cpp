/*
 * Starts resources::FileServer on temporary folders and checks it from the client side, through
 * httplib, raw sockets and the engine's own web requests. Start returns the port in use, or 0 with
 * the reason in error(), so tests check the port before they build a client or a URL from it. The
 * cases cover which paths are served, byte ranges, the request log and counter, and slow
 * connections. A request is counted and logged after its answer is sent, so a test waits or calls
 * Stop before it reads either.
 */
#include "resources/file_server/file_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "log_capture.h"
#include "temp_dir.h"

namespace {

TEST(FileServer, ServesFilesUnderItsRootOnly) {
    testing_support::TempDir dir;
    dir.Write("root/version1.0/Android/version.txt", "Android = abc\n");
    // The explicit length of 4 is needed because the data begins with a zero byte: built from the
    // literal alone, the string would end there and be empty.
    dir.Write("root/version1.0/Android/textures/icons", std::string("\0bin", 4));
    dir.Write("secret.txt", "outside");
    // 3 MiB + 17 is 3145745 bytes, not a round block size, so a short last piece has to be sent
    // too. The pattern repeats every 251 bytes, so blocks lost or swapped at the usual
    // power-of-two sizes change the comparison.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 % 251);
    dir.Write("root/big.bin", big);
    dir.Write("root/empty.txt", "");
    // The link's own path lies inside the root and its target outside, so a check of the path text
    // alone would let it through.
    std::filesystem::create_symlink(dir / "secret.txt", dir / "root/link.txt");

    resources::FileServer server;
    int port = server.Start(dir / "root");
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(port) + "/");
    httplib::Client client("127.0.0.1", port);

    // The query string must not become part of the file name that is looked up.
    auto ok = client.Get("/version1.0/Android/version.txt?t=123456");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "Android = abc\n");
    auto bin = client.Get("/version1.0/Android/textures/icons");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->body, std::string("\0bin", 4));

    auto large = client.Get("/big.bin");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->body, big);
    auto empty = client.Get("/empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "");

    // 404 stands for nothing to serve inside the root, 403 for a path that leaves it. %2e is a dot
    // and %2f a slash, so "/..%2fsecret.txt" is "/../secret.txt" once decoded, and the check has
    // to hold for the decoded path.
    const std::vector<std::pair<std::string, int>> cases = {
        {"/nope.txt", 404},
        {"/version1.0", 404},                 // a folder
        {"/../secret.txt", 403},
        {"/version1.0/../../secret.txt", 403},
        {"/%2e%2e/secret.txt", 403},
        {"/..%2fsecret.txt", 403},
        {"/link.txt", 403},                   // a link out of the root
    };
    for (const auto& [path, status] : cases) {
        auto res = client.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, status) << path;
        // "outside" is the content of secret.txt; a right status with the file in its body would
        // still be a leak.
        EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
    }
    // A request is counted when its log line is written, just after its answer went out.
    for (int i = 0; i < 200 && server.requests() < long(4 + cases.size()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The total is 11: four files fetched above and the seven cases. The loop before this waits at
    // most 200 times 10 ms, so a counter that falls short fails here instead of hanging.
    EXPECT_EQ(server.requests(), long(4 + cases.size()));
    server.Stop();
}

TEST(FileServer, RefusesAMissingRootBadPortsAndSaysWhyItCannotBind) {
    testing_support::TempDir dir;
    dir.Write("root/a.txt", "a");
    resources::FileServer server;
    EXPECT_EQ(server.Start(dir / "missing"), 0);
    EXPECT_NE(server.error().find("not a folder"), std::string::npos);

    // The range has to be checked before the number is narrowed to 16 bits: 65536 would become 0,
    // 70000 would become 4464 and -1 would become 65535, each of them a usable port argument.
    for (int port : {70000, -1, 65536}) {
        resources::FileServer bad;
        EXPECT_EQ(bad.Start(dir / "root", "127.0.0.1", port), 0) << port;
        EXPECT_NE(bad.error().find("is outside 1-65535"), std::string::npos) << bad.error();
    }
    resources::FileServer first, second;
    // The first server stays alive to the end of the test, so its port is known to be taken when
    // the second one asks for it.
    const int port = first.Start(dir / "root");
    ASSERT_GT(port, 0);
    EXPECT_EQ(second.Start(dir / "root", "127.0.0.1", port), 0);
    EXPECT_EQ(second.error(), "cannot bind 127.0.0.1:" + std::to_string(port) + ": Address already in use");
}

TEST(FileServer, Ipv6AddressInBrackets) {
    testing_support::TempDir dir;
    dir.Write("root/a.txt", "a");
    resources::FileServer server;
    // Port 0 asks for a free port and the real one comes back, so a result of 0 still means
    // failure; a machine without an IPv6 loopback skips the test.
    const int port = server.Start(dir / "root", "::1", 0);
    if (port == 0) GTEST_SKIP() << "no IPv6 loopback: " << server.error();
    // Without the brackets the colons of the address could not be told from the one before the
    // port.
    EXPECT_EQ(server.BaseUrl(), "http://[::1]:" + std::to_string(port) + "/");
}

// A single range is answered 206 with its bytes, a range past the end 416 (never a huge length),
// several ranges the whole file.
TEST(FileServer, RangesAreAnsweredProperly) {
    testing_support::TempDir dir;
    const std::string body = "0123456789abcdefg";  // 17 bytes
    dir.Write("root/f.bin", body);
    resources::FileServer server;
    server.SetLogRequests(false);
    const int port = server.Start(dir / "root");
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    // With 17 bytes the last index is 16. "-4" means the last four bytes, 13 to 16, and "15-99" is
    // cut to 15-16. A start of 17 is already past the end and gives 416. For several ranges the
    // expected header is empty, because get_header_value returns an empty string for a header that
    // is not there.
    struct Case {
        std::string range;
        int status;
        std::string body, contentRange;
    } cases[] = {
        {"bytes=0-3", 206, "0123", "bytes 0-3/17"},
        {"bytes=10-", 206, "abcdefg", "bytes 10-16/17"},
        {"bytes=-4", 206, "defg", "bytes 13-16/17"},
        {"bytes=15-99", 206, "fg", "bytes 15-16/17"},
        {"bytes=17-20", 416, "range not satisfiable\n", "bytes */17"},
        {"bytes=1000000-2000000", 416, "range not satisfiable\n", "bytes */17"},
        {"bytes=0-1,4-5", 200, body, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto res = client.Get("/f.bin", {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        // The length has to match the body really sent, for the 416 message as well, which has 22
        // bytes with its newline.
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.body.size()));
    }
}

// Every request is logged, also refused methods, malformed request lines and odd paths.
TEST(FileServer, EveryRequestIsLogged) {
    testing_support::TempDir dir;
    dir.Write("root/a.txt", "a");
    testing_support::LogCapture log(true);
    resources::FileServer server;
    const int port = server.Start(dir / "root");
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto post = client.Post("/a.txt", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    auto del = client.Delete("/a.txt");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->status, 405);
    // %01 and %0a decode to control characters. The log is expected to write them as \x01 and
    // \x0a, so a line break in a path cannot split one entry into two.
    ASSERT_TRUE(client.Get("/%01odd%0apath"));
    // A request line httplib refuses by itself.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string junk = "BREW /pot HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(fd, junk.data(), junk.size(), 0), ssize_t(junk.size()));
    char buf[512];
    EXPECT_GT(::recv(fd, buf, sizeof buf, 0), 0);
    ::close(fd);
    // Stop comes before the log is read, because the last entry may still be unwritten when its
    // answer has already reached the socket.
    server.Stop();
    EXPECT_TRUE(log.Contains("serve: POST /a.txt 405")) << log.All();
    EXPECT_TRUE(log.Contains("serve: DELETE /a.txt 405")) << log.All();
    EXPECT_TRUE(log.Contains("serve: GET /\\x01odd\\x0apath 404")) << log.All();
    EXPECT_TRUE(log.Contains(" 400 ")) << log.All();
    // The four are the POST, the DELETE, the GET of the odd path and the raw request line.
    EXPECT_EQ(server.requests(), 4);
}

// Returns a connected blocking socket that the caller must close, or -1 when the connection fails,
// in which case the socket is already closed.
int ConnectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Slow and idle clients neither starve real requests nor stay connected for ever.
TEST(FileServer, SlowClientsDoNotStarveRealRequests) {
    testing_support::TempDir dir;
    dir.Write("root/a.txt", "hello");
    {
        resources::FileServer server;
        server.SetLogRequests(false);
        server.SetReadTimeoutMs(60000);  // the slow ones stay for the whole test
        const int port = server.Start(dir / "root");
        ASSERT_GT(port, 0);
        std::vector<int> slow;
        // Twenty connections stop in the middle of a request line and twenty stay silent, so a
        // server that ties up a worker for each of them would have none left for the real request.
        for (int i = 0; i < 40; ++i) {
            int fd = ConnectTo(port);
            ASSERT_GE(fd, 0);
            if (i % 2 == 0) ::send(fd, "GET /a.t", 8, 0);  // half a request line; the others send nothing
            slow.push_back(fd);
        }
        httplib::Client client("127.0.0.1", port);
        // The 30 s limit is below the server's 60 s read timeout, so an answer cannot be owed to
        // the half-sent requests timing out first.
        client.set_read_timeout(30, 0);
        auto res = client.Get("/a.txt");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, "hello");
        // Answered while the slow connections (a request begun) are still held open by the server;
        // silent ones are dropped after the keep-alive wait.
        for (size_t i = 0; i < slow.size(); ++i) {
            pollfd p{slow[i], POLLIN, 0};
            if (i % 2 == 0) {
                // A poll with timeout 0 only looks: 0 means neither data nor a close is waiting,
                // so the server still holds this connection.
                EXPECT_EQ(::poll(&p, 1, 0), 0) << i;
            }
            ::close(slow[i]);
        }
    }
    // A silent client is dropped after the read timeout.
    resources::FileServer server;
    server.SetLogRequests(false);
    server.SetReadTimeoutMs(200);
    const int port = server.Start(dir / "root");
    ASSERT_GT(port, 0);
    int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    // A close by the other side also makes a socket readable, so this waits up to 20 s for the
    // server to act on its 200 ms timeout.
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    char c;
    // 0 is an orderly close and -1 a reset; both count as dropped, while a positive result would
    // be data nobody asked for.
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);
    ::close(fd);
}


}  // namespace

#include "engine/net/web_request.h"

namespace {

// The downloader keeps five requests in flight against the resource server.
TEST(FileServer, ServesFiveEngineRequestsAtOnce) {
    testing_support::TempDir dir;
    std::vector<std::string> bodies;
    for (int i = 0; i < 5; ++i) {
        // Bodies differ in length and letter, from 300000 times 'a' to 300004 times 'e', so
        // answers handed to the wrong request are noticed.
        bodies.push_back(std::string(size_t(300000 + i), char('a' + i)));
        dir.Write("root/f" + std::to_string(i), bodies.back());
    }
    resources::FileServer server;
    server.SetLogRequests(false);
    ASSERT_GT(server.Start(dir / "root"), 0);
    std::vector<engine::WebRequest::Ptr> requests;
    for (int i = 0; i < 5; ++i) {
        requests.push_back(engine::WebRequest::Get(server.BaseUrl() + "f" + std::to_string(i) + "?t=1"));
        requests.back()->Send();
    }
    // Checked before anything runs the requests to their end, so the five are open together.
    EXPECT_EQ(engine::WebRequests::InFlight(), 5u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(engine::WebRequests::RunUntilDone(*requests[size_t(i)], 10000));
        EXPECT_EQ(requests[size_t(i)]->result(), engine::WebRequestResult::Success);
        EXPECT_EQ(requests[size_t(i)]->data(), bodies[size_t(i)]);
    }
}

}  // namespace
