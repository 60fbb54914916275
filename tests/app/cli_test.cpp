// The ecshell binary as a user runs it: command lines, their messages and exit codes, and signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "boot/config/ec_global.h"
#include "resources/packer/packer.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The child changes folder before it executes this path, so a relative path would be looked up
// from the test's working folder, not from where the tests were started.
fs::path Binary() { return ECS_ECSHELL_BINARY; }

// A running ecshell with its output (stdout and stderr together) collected.
class Process {
public:
    // Runs ecshell with args in the folder cwd (so that nothing lands in the source tree).
    Process(const std::vector<std::string>& args, const fs::path& cwd) {
        // fds[0] is the end the test reads and fds[1] the end the child writes. When no pipe can
        // be made, pid_ and fd_ keep their -1 and the destructor has nothing to kill or close.
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        // Both standard streams of the child are pointed at the one pipe, which keeps messages and
        // errors in the order they were written.
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            // _exit, not exit: the child is a copy of the test process and must not run its exit
            // handlers or flush its buffered output a second time. 126 and 127 follow the shell's
            // habit for a command that could not be run.
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            std::vector<std::string> all{Binary().string()};
            all.insert(all.end(), args.begin(), args.end());
            // argv only points into the strings of all, so all must stay alive and unchanged until
            // execv. The list has to end with a null pointer.
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            // Reached only when execv fails, since on success it does not return. Descriptor 2 is
            // already the pipe, so the reason turns up in output() next to the failed check.
            const std::string why = "cannot run " + all[0] + ": " + std::strerror(errno) + "\n";
            if (::write(2, why.data(), why.size()) < 0) ::_exit(127);
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's copy of the write end is closed by now. While it stayed open, read would
        // never report the end of the output and Wait could not see the child finish.
        fd_ = fds[0];
    }
    // A status_ still below 0 means the child was not reaped. It is killed first and then waited
    // for, so a test that stops early leaves neither a running ecshell nor a zombie behind.
    ~Process() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            Wait(10000);
        }
        // ReadSome sets fd_ to -1 when it closes the pipe itself, so the descriptor is not closed
        // twice.
        if (fd_ >= 0) ::close(fd_);
    }

    // Reads output until it contains text or the time is up.
    bool WaitFor(const std::string& text, int ms) {
        // One deadline covers all the reads, so output that trickles in does not extend the wait.
        // The search runs over everything collected so far: text that arrived earlier matches at
        // once, and text split between two reads is still found.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (output_.find(text) == std::string::npos) {
            // The cast cuts off fractions, so less than a millisecond left counts as 0 and ends
            // the wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(int(left.count()))) return false;
        }
        return true;
    }
    // Reads to the end and returns the exit code (-1 on a timeout, 128 + n for signal n).
    int Wait(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The loop is skipped when an earlier WaitFor has already read to the end of the pipe.
        // Reading before reaping matters: a child that fills the pipe would block in its write and
        // never exit.
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return -1;
            if (!ReadSome(int(left.count()))) break;
        }
        int st = 0;
        // A signal delivered to the test process can interrupt waitpid before the child is reaped,
        // hence the retry on EINTR.
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        // A child killed by SIGKILL (9) gives 137. Either form is 0 or more, which also tells the
        // destructor that the process id is used up and must not be signalled again.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    void Signal(int sig) { ::kill(pid_, sig); }
    const std::string& output() const { return output_; }

private:
    // Does at most one read. False means that nothing was added: either no data came within ms,
    // with fd_ still open, or the pipe ended or failed, with fd_ now -1. A closed writer wakes
    // poll too, and read then returns 0.
    bool ReadSome(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        output_.append(buf, size_t(n));
        return true;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    // Stays -1 until Wait has reaped the child.
    int status_ = -1;
    std::string output_;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A game folder with loose scripts for --local runs: preload and main as given.
void WriteLocalGame(testing_support::TempDir& dir, const std::string& game, const std::string& preload,
                    const std::string& main) {
    const fs::path demo = testing_support::SourceDir() / "content/demo";
    // The parent folders come first, because a recursive copy creates its target folder but not
    // the folders above it, and copy_file creates none.
    fs::create_directories(dir / game / "Lua");
    fs::copy(demo / "Lua/Types", dir / game / "Lua/Types", fs::copy_options::recursive);
    fs::create_directories(dir / game / "scenes");
    fs::copy_file(demo / "scenes/MainGame.json", dir / game / "scenes/MainGame.json");
    dir.Write(game + "/Lua/preload.lua", preload);
    dir.Write(game + "/Lua/main.lua", main);
}

// A TCP port that is in use while the object lives.
struct BusyPort {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    // sin_port stays 0, so the system picks a free port at bind. getsockname then reads back which
    // one, and listening on it makes a second bind to the same address and port fail.
    BusyPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // The port is stored in network byte order.
        port = ntohs(a.sin_port);
    }
    ~BusyPort() { ::close(fd); }
};

TEST(EcshellCli, MessagesAndExitCodes) {
    testing_support::TempDir dir;
    const std::string demo = (testing_support::SourceDir() / "content/demo").string();
    const std::string content = demo + "/content";
    BusyPort busy;

    // Bundles as an update leaves them, then damaged in two ways.
    resources::PackOptions o;
    // The platform is left at its default, and the paths below count on that being Android.
    o.contentDir = content;
    o.outputDir = dir / "server";
    o.secret = ECGlobal::AssetBundlesSecret();
    auto packed = resources::Pack(o);
    ASSERT_TRUE(packed.ok) << packed.error;
    fs::create_directories(dir / "folder-data/abdoc");
    fs::copy(dir / "server/version1.0", dir / "folder-data/abdoc/version1.0", fs::copy_options::recursive);
    // A folder takes the place of the bundle file: the name still exists, but it is not a regular
    // file, which is the message the matching case expects.
    fs::remove(dir / "folder-data/abdoc/version1.0/Android/ab_lua");
    fs::create_directory(dir / "folder-data/abdoc/version1.0/Android/ab_lua");

    WriteLocalGame(dir, "syntax", "return function( oops", "");
    WriteLocalGame(dir, "toperror", "require 'main'\nreturn function() return true end", "local t = nil\nt.x = 1\n");
    fs::create_directories(dir / "noscene");
    dir.Write("noscene/settings.json", R"({"firstScene": "Nowhere"})");
    // An existing data folder with no bundles in it.
    fs::create_directories(dir / "empty-data");

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string expect;        // in the output
        // An empty text switches this check off, and likewise the one for once, so a case can pass
        // "" here to reach the next field.
        std::string absent = {};   // not in the output
        std::string once = {};     // exactly once in the output
    };
    const std::string d = dir.str();
    // Codes used here: 0 for success, 1 for a command that was accepted and then failed, 2 for an
    // unknown command, 105 for a refused value and 106 for a missing argument. Accepted runs on
    // the demo name a --data-dir, since the default DIR/.data would land in the source tree.
    const std::vector<Case> cases = {
        {{"--version"}, 0, "ecshell 0.", "subcommand"},
        {{"version"}, 0, "ecshell 0."},
        {{"nosuch"}, 2, "unknown command \"nosuch\" (commands: ", "subcommand"},
        {{}, 106, "A subcommand is required"},
        {{"run"}, 106, "DIR is required"},
        {{"run", demo, "--frames", "-1"}, 105, "--frames: must be a whole number of 0 or more (0: no limit), not -1", "179769"},
        {{"run", demo, "--fps", "-2"}, 105, "--fps: must be a number of 0 or more, not -2", "179769"},
        {{"run", demo, "--scene", "../x"}, 105, "the scene name \"../x\" is refused", "does not exist"},
        {{"run", "--help"}, 0, "Writable data folder (default: DIR/.data)", "persistent"},
        {{"run", "--help"}, 0, "<frame> <event> <args>", "engine/input"},
        {{"run", "--help"}, 0, "two seconds of the Lua side", "run two seconds of the demo game"},
        {{"run", "--local", demo, "--frames", "120", "--fps", "0", "--data-dir", d + "/local-data"}, 0,
         "Stopped after 120 frames"},
        {{"run", d + "/noscene", "--frames", "5", "--data-dir", d + "/d1"}, 1, "the first scene \"Nowhere\" could not be loaded",
         "", "the first scene \"Nowhere\" could not be loaded"},
        {{"run", "--bundles", demo, "--frames", "30", "--fps", "0", "--data-dir", d + "/empty-data"}, 1,
         "the game could not start: the bundles cannot be loaded", "", "the game could not start"},
        {{"run", "--bundles", demo, "--frames", "30", "--fps", "0", "--data-dir", d + "/folder-data"}, 1,
         "ab_lua is not a regular file", "multiple of 16", "AssetBundleLoader:"},
        {{"run", "--local", d + "/syntax", "--frames", "30", "--fps", "0"}, 1,
         "the game could not start: require \"preload\" failed: ", "", "stack traceback:"},
        {{"run", "--local", d + "/toperror", "--frames", "30", "--fps", "0"}, 1, "main.lua:2: attempt to index", "",
         "the game could not start"},
        {{"demo", "--frames", "3", "--fps", "0", "--data-dir", d + "/demo-data"}, 1,
         "ecshell demo: the network session did not finish", "ecshell demo: done"},
        {{"pack", content}, 106, "--out is required"},
        {{"pack", content, "-o", d + "/out", "--version", "x/../../../../y"}, 1, "must be a single name"},
        {{"pack", content, "-o", d + "/out", "--platform", "a/b"}, 1, "the platform \"a/b\" must be a single name"},
        {{"pack", "--help"}, 0, "-o,--out TEXT REQUIRED"},
        {{"serve", d, "--port", "70000"}, 105, "--port: must be a port from 1 to 65535 (0: any free port), not 70000"},
        {{"serve", d, "--port", std::to_string(busy.port)}, 1,
         "cannot bind 127.0.0.1:" + std::to_string(busy.port) + ": Address already in use"},
        {{"gameserver", "--port", "70000"}, 105, "must be a port from 1 to 65535"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE("ecshell" + line);
        // A new process for each case, started in the temporary folder.
        Process p(c.args, dir.path());
        const int code = p.Wait(120000);
        EXPECT_EQ(code, c.code) << p.output();
        EXPECT_NE(p.output().find(c.expect), std::string::npos) << p.output();
        if (!c.absent.empty()) {
            EXPECT_EQ(p.output().find(c.absent), std::string::npos) << p.output();
        }
        if (!c.once.empty()) {
            EXPECT_EQ(Count(p.output(), c.once), 1u) << p.output();
        }
    }
    // The refused pack commands must stop before they create anything: no output folder, and no
    // "y" from the version with "..".
    EXPECT_FALSE(fs::exists(dir / "y"));
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// Ctrl-C, SIGTERM and SIGHUP are the platform's quit: ReleaseGame runs, the preferences of the
// session are saved, the exit code is 0.
TEST(EcshellCli, SignalsQuitTheGameCleanly) {
    testing_support::TempDir dir;
    // The script sets the preference before it prints, so once "game started" is seen there is a
    // value to save.
    WriteLocalGame(dir, "game", "require 'main'\nreturn function() return true end", R"(
function StartGame() PlayerPrefs.SetInt('session', 7) print('game started') end
function TickGame(dt) end
function ReleaseGame() print('ReleaseGame ran') end
)");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Each signal gets its own data folder, such as data2 for SIGINT, so a file saved in one
        // round cannot satisfy the check of the next.
        const std::string data = (dir / ("data" + std::to_string(sig))).string();
        Process p({"run", "--local", (dir / "game").string(), "--data-dir", data}, dir.path());
        // A signal sent sooner could end the run before StartGame has set the preference.
        ASSERT_TRUE(p.WaitFor("game started", 60000)) << p.output();
        p.Signal(sig);
        // Death by the signal itself would give 128 + n instead, 143 for SIGTERM.
        EXPECT_EQ(p.Wait(60000), 0) << p.output();
        EXPECT_NE(p.output().find("quitting"), std::string::npos) << p.output();
        EXPECT_NE(p.output().find("ReleaseGame ran"), std::string::npos) << p.output();
        // Read only after Wait, when the process has ended and can write no more.
        EXPECT_NE(testing_support::TempDir::Read(fs::path(data) / "PlayerPrefs.json").find("\"session\""),
                  std::string::npos);
    }
}

}  // namespace
