// GameUtil's HTTP and compression functions through real scripts, against a real local server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "../../lua/bind/lua_fixture.h"
#include "engine/core/singleton.h"
#include "engine/module/module.h"
#include "engine/net/web_request.h"
#include "harness/player_harness.h"
#include "lua/gameutil/game_lua_interface.h"
#include "network/http/qz_http_request.h"
#include "network/http_lua/gameutil_http.h"
#include "util/compress/brotli.h"
#include "temp_dir.h"

namespace {

// Runs Lua scripts that call GameUtil's HTTP and compression functions and checks what comes back
// to them. Requests go to an httplib server on its own thread, whose address the scripts find in
// the global base. Scripts store callback results in Lua tables, and Until pumps frames until a
// Lua expression over them becomes true. The server has to be running before a script uses base,
// and its thread has to be joined before the fixture goes away.
class GameUtilHttp : public bindtest::LuaTest {
protected:
    void AddBindings() override {
        modules.Add<network_http_lua::HttpModule>();
        modules.Install(h.player());
        std::string error;
        ASSERT_TRUE(GameLuaInterface::UseProvided(&error)) << error;
        GameLuaInterface::Register(L);
        server.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            std::string out;
            for (const auto& [name, f] : req.files) {
                // A file part is shown decompressed, so the text callback can carry it.
                out += f.filename.empty() ? name + "=" + f.content
                                          : name + "[file]=" + util::compress::BrotliDecompress(f.content).value_or("?");
                out += ";";
            }
            // A urlencoded form has no parts, so the raw body is returned and the test sees the
            // fields in the order they were sent.
            if (!req.is_multipart_form_data()) out = req.body;
            res.set_content(out, "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        server.Get("/hdr", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-A"), "text/plain");
        });
        server.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lua_pushstring(L, ("http://127.0.0.1:" + std::to_string(port)).c_str());
        lua_setglobal(L, "base");
    }
    void TearDown() override {
        // The server thread ends first, so no handler runs while the Lua state and the singleton
        // are taken down.
        server.stop();
        thread.join();
        LuaTest::TearDown();
        QZHttpRequest::m_Instance = nullptr;
        engine::SetSingletonInstance<QZHttpRequest>(nullptr);
    }
    // Eval gives text, hence the comparison with "true". After 1000 rounds the ASSERT reports the
    // expression's last value but leaves this helper only, not the test.
    void Until(const std::string& expr) {
        for (int i = 0; i < 1000 && Eval(expr) != "true"; ++i) {
            engine::WebRequests::Wait(5);
            h.Frame();
        }
        ASSERT_EQ(Eval(expr), "true");
    }
    testing_support::PlayerHarness h;
    engine::ModuleList modules;
    // Refers to modules, so it must be declared after it: members are destroyed in reverse order,
    // and this one has to go first.
    engine::ActiveModules active{modules};
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

TEST_F(GameUtilHttp, ScriptsGetTheirCallbacks) {
    // rec builds a callback that records its tag, the outcome and the text. The {} key in the
    // header table is not a string, so that entry is skipped with an error while X-A is still
    // sent.
    ASSERT_EQ(Run(R"LUA(
        got = {}
        local function rec(tag) return function(ok, text) got[#got + 1] = tag .. ":" .. tostring(ok) .. ":" .. text end end
        GameUtil.HttpGet(base .. "/missing", rec("get"))
        GameUtil.HttpGetWithHeaders(base .. "/hdr", {["X-A"] = "v", [{}] = "skipped"}, rec("hdr"))
        GameUtil.HttpPost(base .. "/form", {decompress = "1", data = "payload"}, rec("brotli"))
        GameUtil.HttpPost(base .. "/form", {data = "payload", n = 5}, rec("plain"))
    )LUA"),
              "");
    Until("#got == 4");
    // The four requests can finish in any order; sorting by tag gives brotli, get, hdr, plain.
    ASSERT_EQ(Run("table.sort(got)"), "");
    // With decompress set, data travels as a compressed file part, which the server unpacks to
    // "payload". The parts are listed by name, so data comes before decompress.
    EXPECT_EQ(Eval("got[1]"), "brotli:true:data[file]=payload;decompress=1;");
    EXPECT_EQ(Eval("got[2]"), "get:false:nope");
    EXPECT_EQ(Eval("got[3]"), "hdr:true:v");
    const std::string plain = Eval("got[4]");
    // Lua does not define the order in which a table is walked, so both field orders are right.
    // The number 5 is sent as the text "5".
    EXPECT_TRUE(plain == "plain:true:data=payload&n=5" || plain == "plain:true:n=5&data=payload") << plain;
    EXPECT_EQ(errors, (std::vector<std::string>{"HttpGetWithHeaders headers key and value must be string!"}));
}

TEST_F(GameUtilHttp, CompressionRoundTripsAndRefusesBombs) {
    // CompressString returns the compressed text as its second value, which select(2, ...) picks
    // out.
    EXPECT_EQ(Eval("GameUtil.DecompressString(select(2, GameUtil.CompressString('你好, brotli')))"), "你好, brotli");
    // Lua's usual conversion of numbers to strings does not apply here: a number is refused with
    // an error.
    EXPECT_TRUE(FailsWith("GameUtil.CompressString(5)", "CompressString: param  must be string"));
    EXPECT_TRUE(FailsWith("GameUtil.DecompressString({})", "DecompressString: param  must be string"));
    // Undecodable text yields an empty string and raises no Lua error, so scripts have to check
    // for it.
    EXPECT_EQ(Eval("GameUtil.DecompressString('not brotli at all')"), "");
    // 200 MiB of zeros compress to a few hundred bytes; decoding stops at the cap.
    auto bomb = util::compress::BrotliCompress(std::string(200u << 20, '\0'));
    ASSERT_TRUE(bomb);
    // Pushed with its length, because compressed data may contain zero bytes that would end a C
    // string.
    lua_pushlstring(L, bomb->data(), bomb->size());
    lua_setglobal(L, "bomb");
    // Hitting the cap drops the output altogether; a script gets 0 bytes, not the part decoded so
    // far.
    EXPECT_EQ(Eval("#GameUtil.DecompressString(bomb)"), "0");
}

// The command-line tool decodes what CompressString produced.
TEST_F(GameUtilHttp, CompressedTextIsStandardBrotli) {
    // The shell's "command -v" returns nonzero when the tool is missing, which skips the test
    // instead of failing it.
    if (std::system("command -v brotli > /dev/null 2>&1") != 0) GTEST_SKIP() << "the brotli tool is not installed";
    testing_support::TempDir dir;
    auto data = util::compress::BrotliCompress("hello from ecshell");
    ASSERT_TRUE(data);
    testing_support::WriteFile(dir / "t.br", *data);
    const std::string cmd = "brotli -d -c " + (dir / "t.br").string() + " > " + (dir / "t.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(testing_support::TempDir::Read(dir / "t.txt"), "hello from ecshell");
}

}  // namespace
