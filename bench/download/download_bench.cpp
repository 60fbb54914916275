// A 200-file, 100 MB update from the local resource server through ResourceDownloader (five in
// flight, one new request per frame, MD5 while the bytes arrive, each file renamed into place and
// the local version file rewritten after each success), frames run back to back and waiting on the
// sockets in between, against libcurl's multi interface fetching the same files five at a time
// into files with their MD5 computed (OpenSSL EVP). Each side runs in a forked child so that its
// peak resident memory is its own.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/net/web_request.h"
#include "localization/qz_language.h"
#include "resources/crypto/bundle_crypto.h"
#include "resources/downloader/resource_downloader.h"
#include "resources/file_server/file_server.h"

namespace fs = std::filesystem;

namespace {

// Two download clients fetch the same generated files from one local server and are compared on
// time and peak memory. The file set and server are built once in the parent process, and each
// iteration forks a child that downloads into a fresh folder, measures itself and sends its
// figures back through a pipe. The parent then hands them to the benchmark library as manual time
// and deletes the folder. TheUpdate() has to run before the fork, so that the child inherits the
// file list and the server's address while the parent goes on serving.
constexpr int kFiles = 200;
constexpr size_t kFileBytes = 500'000;  // 200 x 500 000 = 100 MB

struct Update {
    fs::path dir;
    std::vector<std::pair<std::string, std::string>> entries;  // (name, md5)
    resources::FileServer server;
    std::string base;  // the server base (ECGlobal.m_baseDownloadResourceURL)
    Update() {
        // The process id keeps the folders of benchmark runs going on at the same time apart.
        dir = fs::temp_directory_path() / ("ecshell_download_bench_" + std::to_string(::getpid()));
        const fs::path files = dir / "server" / "version1.0" / "Android";
        fs::create_directories(files);
        // The fixed seed gives the same file contents on every run.
        std::mt19937_64 rng(7);
        for (int i = 0; i < kFiles; ++i) {
            std::string bytes(kFileBytes, '\0');
            // Fills whole 8-byte words only. 500000 is 62500 * 8, so no byte is left out; a size
            // that is not a multiple of 8 would keep zeros at its end.
            for (size_t j = 0; j + 8 <= bytes.size(); j += 8) {
                const uint64_t v = rng();
                std::memcpy(&bytes[j], &v, 8);
            }
            char name[32];
            std::snprintf(name, sizeof name, "bundles/b%03d", i);
            fs::create_directories((files / name).parent_path());
            std::ofstream(files / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            entries.push_back({name, resources::Md5Hex(bytes)});
        }
        server.SetLogRequests(false);
        // The port is known only once the server has started, so base is put together after this
        // call.
        const int port = server.Start(dir / "server");
        base = "http://127.0.0.1:" + std::to_string(port) + "/";
    }
    // The server stops before the folder it serves is removed. The error_code overload of
    // remove_all reports failure without throwing a filesystem error out of the destructor.
    ~Update() {
        server.Stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
// Built on the first call and shared by both benchmarks, so the files are generated and hashed
// once.
Update& TheUpdate() {
    static Update u;
    return u;
}

// ru_maxrss is a high-water mark that never falls, in kilobytes on Linux. The difference of two
// readings is therefore how far the peak rose in between, not the memory in use.
long MaxRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Crosses the pipe as raw bytes, so it must stay trivially copyable: no strings, containers or
// owning pointers.
struct Figures {
    double seconds = 0, peakKb = 0, frames = 0;
    bool ok = false;
};

// Runs f in a forked child and returns its figures, with ok false if the pipe or the fork fails or
// the child dies before writing. The child must end with _exit: a normal exit would run the static
// destructors there, and the inherited Update would delete the files the parent is still serving.
Figures InChild(const std::function<Figures()>& f) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Figures r = f();
        (void)!::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    Figures r;
    // The parent has closed its own write end, so a child that dies early gives end of file here
    // instead of a wait without end. One read is enough, because a write this small reaches the
    // pipe whole.
    if (::read(fds[0], &r, sizeof r) != sizeof r) r.ok = false;
    ::close(fds[0]);
    // Waiting for the child reaps it; otherwise a zombie process would remain after each
    // iteration.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return r;
}

void Report(benchmark::State& state, const Figures& r) {
    if (!r.ok) {
        state.SkipWithError("download failed");
        return;
    }
    state.SetIterationTime(r.seconds);
    state.SetBytesProcessed(int64_t(kFiles * kFileBytes));
    // Kilobytes of 1024 bytes to decimal megabytes: 50000 becomes 51.2.
    state.counters["peak_rss_MB"] = r.peakKb * 1024.0 / 1e6;
    // The curl side leaves frames at 0, so it shows no such counter.
    if (r.frames > 0) state.counters["frames"] = r.frames;
}

// Reads each file back and hashes it. A missing file reads as empty, and its hash then fails to
// match. Both callers take their time and memory figures first, so this work is in neither.
bool AllOnDisk(const fs::path& folder) {
    for (const auto& [name, md5] : TheUpdate().entries) {
        std::ifstream in(folder / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (resources::Md5Hex(bytes) != md5) return false;
    }
    return true;
}

void BM_Update200Files100MB_ResourceDownloader(benchmark::State& state) {
    Update& u = TheUpdate();
    int run = 0;
    for (auto _ : state) {
        // A new folder for each run, so no download finds files left by the one before.
        const fs::path data = u.dir / ("data" + std::to_string(run++));
        Figures r = InChild([&] {
            Figures out;
            const long rss0 = MaxRssKb();
            engine::Log::SetMainThread();
            engine::Log::SetConsole(false);
            engine::RegisterCoreComponents();
            engine::ApplicationConfig config;
            config.gameDir = u.dir.string();
            config.dataDir = data.string();
            engine::Application::Configure(config);
            ECGlobal::m_baseDownloadResourceURL = u.base;
            ResourceDownloader::RegisterType();
            double clock = 0;
            // The callback reads clock by reference, so clock has to live as long as Time may ask
            // for it; here that is to the end of the child.
            engine::Time::Reset([&] { return clock; }, 0);
            const fs::path folder = ECGlobal::AssetBundlesDownloadPath();
            fs::create_directories(folder);
            QZLanguage local;
            std::vector<ResourceDownloader::Entry> queue(u.entries.begin(), u.entries.end());
            ResourceDownloader* downloader = ResourceDownloader::GetInstance();
            const auto start = std::chrono::steady_clock::now();
            downloader->StartRoutine(downloader->UpdateResources(queue, &local));
            bool started = false;
            // The started flag forces one frame before the finished flag is believed. With fewer
            // than five requests and files still queued, the next frame follows at once to start
            // another; the loop waits on the sockets only when no new request could begin.
            while (!started || !downloader->GetDownloadIsFinished()) {
                // Engine time moves by a sixtieth of a second per frame however long the frame
                // took, so 600 frames are 10 engine seconds. The reported time comes from
                // steady_clock instead.
                clock += 1.0 / 60.0;
                engine::Time::BeginFrame(clock);
                engine::WebRequests::Poll();
                engine::World::RunStarts();
                engine::World::RunUpdates();
                engine::Routines::ResumeFrame();
                engine::World::RunLateUpdates();
                engine::World::ProcessDestroys();
                ++out.frames;
                started = true;
                // Frames back to back; between them, wait until a socket has something.
                if (!downloader->GetDownloadIsFinished() && (downloader->GetRequests().size() >= 5 || queue.empty()))
                    engine::WebRequests::Wait(1);
                if (engine::WebRequests::InFlight() == 0 && !downloader->GetDownloadIsFinished())
                    std::this_thread::sleep_for(std::chrono::microseconds(500));  // the disk's turn
            }
            out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            out.peakKb = double(MaxRssKb() - rss0);
            // The files are read back only if the downloader reports no error and all 200
            // downloads.
            out.ok = !downloader->GetDownloadIsError() && downloader->GetDownloads().size() == size_t(kFiles) &&
                     AllOnDisk(folder);
            return out;
        });
        Report(state, r);
        std::error_code ec;
        fs::remove_all(data, ec);
    }
}
// With manual time only the seconds measured in the child count, not the fork, the check of the
// files or the clean-up.
BENCHMARK(BM_Update200Files100MB_ResourceDownloader)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One transfer of the baseline: the file it writes and the MD5 of what arrived.
struct CurlFile {
    FILE* file = nullptr;
    EVP_MD_CTX* md5 = nullptr;
    std::string name, expected;
};

// libcurl fails the transfer when the returned count differs from the bytes it passed in. An
// element size of 1 makes fwrite return bytes, so a short write, as on a full disk, ends up as an
// error in the transfer's result.
size_t WriteBody(char* data, size_t size, size_t n, void* ud) {
    auto* f = static_cast<CurlFile*>(ud);
    EVP_DigestUpdate(f->md5, data, size * n);
    return std::fwrite(data, 1, size * n, f->file);
}

void BM_Update200Files100MB_CurlMulti5(benchmark::State& state) {
    Update& u = TheUpdate();
    int run = 0;
    for (auto _ : state) {
        const fs::path folder = u.dir / ("curl" + std::to_string(run++));
        Figures r = InChild([&] {
            Figures out;
            const long rss0 = MaxRssKb();
            const auto start = std::chrono::steady_clock::now();
            CURLM* multi = curl_multi_init();
            curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 5L);
            // Sized once and never resized: libcurl holds pointers to the elements while transfers
            // run, and a reallocation would leave them dangling.
            std::vector<CurlFile> files(u.entries.size());
            size_t next = 0, running = 0;
            bool ok = true;
            // Starts the transfer of files[next]. Callers must check next < files.size() first, as
            // nothing here does.
            auto add = [&] {
                CurlFile& f = files[next];
                f.name = u.entries[next].first;
                f.expected = u.entries[next].second;
                fs::create_directories((folder / f.name).parent_path());
                f.file = std::fopen((folder / f.name).c_str(), "wb");
                f.md5 = EVP_MD_CTX_new();
                EVP_DigestInit_ex(f.md5, EVP_md5(), nullptr);
                CURL* e = curl_easy_init();
                const std::string url = u.base + "version1.0/Android/" + f.name + "?t=123456";
                // libcurl copies the URL string, so the local may go when add returns.
                curl_easy_setopt(e, CURLOPT_URL, url.c_str());
                curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
                curl_easy_setopt(e, CURLOPT_WRITEDATA, &f);
                // The same pointer is set twice: WriteBody gets it as its last argument, and the
                // completion loop gets it back from the easy handle.
                curl_easy_setopt(e, CURLOPT_PRIVATE, &f);
                curl_multi_add_handle(multi, e);
                ++next;
                ++running;
            };
            while (next < files.size() && running < 5) add();
            // running counts transfers whose completion has not been handled yet, so the loop ends
            // only once the last file is hashed and closed.
            while (running > 0) {
                int still = 0;
                curl_multi_perform(multi, &still);
                int queued = 0;
                while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
                    if (m->msg != CURLMSG_DONE) continue;
                    CurlFile* f = nullptr;
                    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&f));
                    unsigned char digest[16];
                    unsigned len = 0;
                    EVP_DigestFinal_ex(f->md5, digest, &len);
                    EVP_MD_CTX_free(f->md5);
                    // Closing flushes what stdio still buffers, so AllOnDisk later reads the
                    // complete file.
                    std::fclose(f->file);
                    std::string hex;
                    for (unsigned i = 0; i < len; ++i) {
                        char two[3];
                        // Two digits with a leading zero, so byte 10 gives 0a; without the padding
                        // the text would be shorter than 32 digits and never match.
                        std::snprintf(two, sizeof two, "%02x", digest[i]);
                        hex += two;
                    }
                    // Once false, ok stays false, so one bad transfer fails the run while the
                    // others still finish.
                    ok = ok && m->data.result == CURLE_OK && hex == f->expected;
                    curl_multi_remove_handle(multi, m->easy_handle);
                    curl_easy_cleanup(m->easy_handle);
                    --running;
                    // Each finished transfer makes room for one more, which keeps five going until
                    // the list runs out.
                    if (next < files.size()) add();
                }
                // Sleeps until a socket is ready or 100 ms have passed, instead of spinning on
                // curl_multi_perform.
                if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
            curl_multi_cleanup(multi);
            out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            out.peakKb = double(MaxRssKb() - rss0);
            out.ok = ok && AllOnDisk(folder);
            return out;
        });
        Report(state, r);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
}
BENCHMARK(BM_Update200Files100MB_CurlMulti5)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
