#include "resources/file_server/file_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "temp_dir.h"

namespace {

TEST(FileServer, ServesFilesUnderItsRootOnly) {
    testing_support::TempDir dir;
    dir.Write("root/version1.0/Android/version.txt", "Android = abc\n");
    dir.Write("root/version1.0/Android/textures/icons", std::string("\0bin", 4));
    dir.Write("secret.txt", "outside");
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 % 251);
    dir.Write("root/big.bin", big);
    dir.Write("root/empty.txt", "");
    std::filesystem::create_symlink(dir / "secret.txt", dir / "root/link.txt");

    resources::FileServer server;
    int port = server.Start(dir / "root");
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(port) + "/");
    httplib::Client client("127.0.0.1", port);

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
        EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
    }
    EXPECT_EQ(server.requests(), long(4 + cases.size()));
    server.Stop();
}

TEST(FileServer, RefusesAMissingRoot) {
    testing_support::TempDir dir;
    resources::FileServer server;
    EXPECT_EQ(server.Start(dir / "missing"), 0);
    EXPECT_NE(server.error().find("not a folder"), std::string::npos);
}

}  // namespace

#include "engine/net/web_request.h"

namespace {

// The downloader keeps five requests in flight against the resource server.
TEST(FileServer, ServesFiveEngineRequestsAtOnce) {
    testing_support::TempDir dir;
    std::vector<std::string> bodies;
    for (int i = 0; i < 5; ++i) {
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
    EXPECT_EQ(engine::WebRequests::InFlight(), 5u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(engine::WebRequests::RunUntilDone(*requests[size_t(i)], 10000));
        EXPECT_EQ(requests[size_t(i)]->result(), engine::WebRequestResult::Success);
        EXPECT_EQ(requests[size_t(i)]->data(), bodies[size_t(i)]);
    }
}

}  // namespace
