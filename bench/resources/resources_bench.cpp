// Bundle decryption and MD5 against OpenSSL's EVP calls on the same buffers, and opening one asset of
// a 1 000-asset plain bundle against reading the whole file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "engine/assets/asset_bundle.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "resources/loader/asset_bundle_loader.h"
#include "engine/net/web_request.h"
#include "resources/file_server/file_server.h"
#include "resources/crypto/bundle_crypto.h"

namespace fs = std::filesystem;

namespace {

// 16 bytes, the key length of AES-128, which the EVP baselines use with this same key.
const std::string kKey = "0123456789abcdef";  // a benchmark key, not the game's

// The process id keeps two runs at the same time apart. The directory is created on first use and
// removed at normal exit. Forked children leave through _exit, which skips this handler, so they
// cannot delete the files their parent still needs.
const fs::path& Dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("ecshell_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("ecshell_bench_" + std::to_string(::getpid()))); });
        return d;
    }();
    return dir;
}

// The seed is fixed, so equal sizes give equal bytes. It fills 8 bytes at a time and leaves a
// remainder at zero: 20 bytes are 16 random ones and 4 zeros.
std::string RandomBytes(size_t n) {
    std::mt19937_64 rng(42);
    std::string s(n, '\0');
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be opened right after.
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

struct Data {
    std::string cipher16;  // 16 MiB of bundle bytes, encrypted
    std::string plain64;   // 64 MiB
    Data() {
        std::string plain = RandomBytes(16u << 20);
        resources::AesEcbEncrypt(kKey, plain, cipher16);
        plain64 = RandomBytes(64u << 20);
    }
};
// Built on the first call. The benchmarks fetch it before they take their start time, so
// generating and encrypting the data is not measured.
const Data& TheData() {
    static const Data data;
    return data;
}

// Baselines: the same OpenSSL EVP calls on the same buffers in this process, each run writing into a
// fresh output buffer as ours does. Rates are decimal: GB/s = 10^9 and MB/s = 10^6 bytes per second
// (the buffers are 16 MiB = 16.8 MB and 64 MiB = 67.1 MB).
double g_oursDecrypt = 0, g_oursMd5 = 0;  // MB/s of the last run of ours

// Wall-clock rate since t0 in units of 10^6 bytes. 100 passes over 16777216 bytes in 0.5 s give
// about 3355 MB/s. The caller has to take t0 directly before its loop.
double MBps(size_t bytes, int64_t iterations, std::chrono::steady_clock::time_point t0) {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(bytes) * double(iterations) / secs / 1e6;
}

void BM_Decrypt16MiB(benchmark::State& state) {
    const auto& d = TheData();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::string out;
        if (!resources::AesEcbDecrypt(kKey, d.cipher16, out)) state.SkipWithError("decryption failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Kept for the EVP benchmark that follows, which divides by its own rate. The library may run
    // this function several times with growing iteration counts; the last run's value stays.
    g_oursDecrypt = MBps(d.cipher16.size(), state.iterations(), t0);
    state.counters["GB/s"] = g_oursDecrypt / 1e3;
}
BENCHMARK(BM_Decrypt16MiB)->Unit(benchmark::kMillisecond);

// Lets unique_ptr release the OpenSSL context at the end of each iteration, also when decryption
// failed.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

void BM_Decrypt16MiB_OpensslEvp(benchmark::State& state) {
    const auto& d = TheData();
    const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
    const auto* in = reinterpret_cast<const unsigned char*>(d.cipher16.data());
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
        // OpenSSL may write up to one block more than the input length during an update, so the
        // buffer gets 16 spare bytes.
        std::string out(d.cipher16.size() + 16, '\0');
        auto* o = reinterpret_cast<unsigned char*>(out.data());
        int n1 = 0, n2 = 0;
        // The final call writes behind the n1 bytes already produced and checks and strips the
        // padding, so the plaintext is n1 + n2 bytes long. The resize below cuts the spare room
        // off.
        if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
            EVP_DecryptUpdate(ctx.get(), o, &n1, in, int(d.cipher16.size())) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), o + n1, &n2) != 1)
            state.SkipWithError("EVP decryption failed");
        out.resize(size_t(n1 + n2));
        benchmark::DoNotOptimize(out.data());
    }
    const double mbs = MBps(d.cipher16.size(), state.iterations(), t0);
    state.counters["GB/s"] = mbs / 1e3;
    // Uses the rate stored by BM_Decrypt16MiB, so that benchmark has to be registered first. If a
    // filter leaves it out, the stored rate is 0 and so is this ratio. Above 1 means ours was
    // faster.
    state.counters["ours/evp"] = g_oursDecrypt / mbs;
}
BENCHMARK(BM_Decrypt16MiB_OpensslEvp)->Unit(benchmark::kMillisecond);

void BM_Md5_64MiB(benchmark::State& state) {
    const auto& d = TheData();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(resources::Md5Hex(d.plain64));
    g_oursMd5 = MBps(d.plain64.size(), state.iterations(), t0);
    state.counters["MB/s"] = g_oursMd5;
}
BENCHMARK(BM_Md5_64MiB)->Unit(benchmark::kMillisecond);

void BM_Md5_64MiB_OpensslEvp(benchmark::State& state) {
    const auto& d = TheData();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_Digest(d.plain64.data(), d.plain64.size(), digest, &len, EVP_md5(), nullptr) != 1)
            state.SkipWithError("EVP digest failed");
        benchmark::DoNotOptimize(digest);
    }
    const double mbs = MBps(d.plain64.size(), state.iterations(), t0);
    state.counters["MB/s"] = mbs;
    // Depends on BM_Md5_64MiB having run earlier, in the same way as the decryption ratio.
    state.counters["ours/evp"] = g_oursMd5 / mbs;
}
BENCHMARK(BM_Md5_64MiB_OpensslEvp)->Unit(benchmark::kMillisecond);

// Packs the same 16 KiB payload under 1000 names, about 15.6 MiB of payload in all. The file is
// written on first use and then shared by the two benchmarks below.
const fs::path& BigBundle() {
    static const fs::path path = [] {
        engine::bundle_format::BundleWriter w;
        std::string payload = RandomBytes(16 * 1024);
        for (int i = 0; i < 1000; ++i)
            w.Add("Assets/Data/table" + std::to_string(i) + ".csv", engine::AssetKind::TextAsset, payload);
        fs::path p = Dir() / "big_bundle";
        WriteFile(p, w.Build());
        return p;
    }();
    return path;
}

void BM_OpenBundleLoadOneAssetOf1000(benchmark::State& state) {
    const std::string path = BigBundle().string();
    uint64_t read = 0;
    for (auto _ : state) {
        auto b = engine::AssetBundle::LoadFromFile(path);
        auto a = b->LoadAsset("Assets/Data/table517.csv");
        benchmark::DoNotOptimize(a.get());
        // Every iteration opens the bundle anew, so this is the count for one open and one load.
        // Set beside file_bytes it shows how much of the file had to be read.
        read = b->bytesRead();
    }
    state.counters["bytes_read"] = double(read);
    state.counters["file_bytes"] = double(fs::file_size(path));
}
BENCHMARK(BM_OpenBundleLoadOneAssetOf1000)->Unit(benchmark::kMicrosecond);

// Baseline: reading the whole bundle file.
void BM_ReadWholeBundleFile(benchmark::State& state) {
    // Fetched before the loop, so creating the bundle is not timed if this benchmark happens to
    // run first.
    const fs::path path = BigBundle();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        benchmark::DoNotOptimize(ss.str().size());
    }
}
BENCHMARK(BM_ReadWholeBundleFile)->Unit(benchmark::kMicrosecond);

// Loading a 256 MiB encrypted bundle through AssetBundleLoader (read into one buffer, decrypted in
// place on a worker thread, handed to the engine on the main thread) while frames run, against
// OpenSSL EVP decrypting the same file read with one read() into a buffer. Each side runs in a
// forked child so that its peak resident memory (getrusage max RSS over the child's own start) is
// its own.
constexpr size_t kBigEncrypted = size_t(256) << 20;

// Holds 64 tables of 4 MiB, 256 MiB in all, encrypted with kKey. The file name is the bundle name
// the loader is later asked for. Both benchmarks call this before forking, so the parent builds
// the file once and the children only read it.
const fs::path& BigEncryptedBundle() {
    static const fs::path path = [] {
        fs::path p = Dir() / "ab_data";
        std::string cipher;
        {
            // The inner block frees the writer, the table and the plain bytes before the file is
            // written, leaving only the ciphertext in memory.
            engine::bundle_format::BundleWriter w;
            const std::string table = RandomBytes(size_t(4) << 20);
            for (int i = 0; i < 64; ++i)
                w.Add("Assets/Data/table" + std::to_string(i) + ".csv", engine::AssetKind::TextAsset, table);
            std::string plain = w.Build();
            resources::AesEcbEncrypt(kKey, plain, cipher);
        }
        WriteFile(p, cipher);
        return p;
    }();
    return path;
}

// The second number in statm is the resident size in pages. With 4096-byte pages each one counts 4
// kB.
long CurrentRssKb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
// Linux gives ru_maxrss in kB, the same unit as CurrentRssKb, so the two can be compared and
// subtracted.
long MaxRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Sent through a pipe as raw bytes, so it may hold only plain values. A string or pointer would
// mean nothing in the parent.
struct LoadFigures {
    double seconds = 0, longestFrameMs = 0, peakKb = 0, frames = 0;
    bool ok = false;
};

// Runs f in a child process and returns what it wrote.
LoadFigures InChild(const std::function<LoadFigures()>& f) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The child does its work, writes the result and leaves with _exit, so neither exit
        // handlers nor static destructors inherited from the parent run in it.
        LoadFigures r = f();
        (void)!::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    LoadFigures r;
    // Waits until the child has written or ended. The parent closed its own write end before this;
    // otherwise a child that died without writing would never show as end of file, and the read
    // would block. Anything but a full record counts as a failure.
    if (::read(fds[0], &r, sizeof r) != sizeof r) r.ok = false;
    ::close(fds[0]);
    // Collects the child so that it does not remain as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return r;
}

// The time measured in the child becomes the iteration time, which leaves out the fork and the
// result check. peak_x_bundle relates memory growth to file size: 262144 kB for a 256 MiB file is
// 1.0. The frame counters appear only for the side that ran frames.
void Report(benchmark::State& state, const LoadFigures& r, double fileBytes) {
    if (!r.ok) {
        state.SkipWithError("load failed");
        return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["peak_MiB"] = r.peakKb / 1024.0;
    state.counters["peak_x_bundle"] = r.peakKb * 1024.0 / fileBytes;
    if (r.frames > 0) {
        state.counters["longest_frame_ms"] = r.longestFrameMs;
        state.counters["frames"] = r.frames;
    }
}

void BM_LoadEncrypted256MiB_Loader(benchmark::State& state) {
    const fs::path file = BigEncryptedBundle();
    for (auto _ : state) {
        LoadFigures r = InChild([&] {
            LoadFigures out;
            // The higher of the two is the baseline, so memory taken over from the parent is not
            // charged to the load.
            const long rss0 = std::max(CurrentRssKb(), MaxRssKb());
            engine::Log::SetMainThread();
            engine::Log::SetConsole(false);
            engine::RegisterCoreComponents();
            double clock = 0;
            // Game time comes from clock, which the loop advances by 1/60 s per pass whatever the
            // real duration. Only the figures reported use the steady clock.
            engine::Time::Reset([&] { return clock; }, 0);
            AssetBundleLoader::SetSecretProvider([] { return kKey; });
            AssetBundleLoader* loader = AssetBundleLoader::GetInstance();
            loader->m_BaseAssetBundlePath = Dir().string() + "/";
            loader->m_ResourceMode = ResourceMode::Internet;
            const auto start = std::chrono::steady_clock::now();
            bool first = true;
            while (!loader->m_loadedAssetBundles.Contains("ab_data")) {
                const auto t0 = std::chrono::steady_clock::now();
                clock += 1.0 / 60.0;
                engine::Time::BeginFrame(clock);
                engine::AsyncOperations::Poll();
                if (first) loader->LoadAssetBundle("ab_data", true);  // a script's call, inside a frame
                first = false;
                engine::World::RunStarts();
                engine::World::RunUpdates();
                engine::Routines::ResumeFrame();
                engine::World::RunLateUpdates();
                engine::World::ProcessDestroys();
                // Taken before the sleep at the end of the pass, so longestFrameMs is main-thread
                // work only.
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                out.longestFrameMs = std::max(out.longestFrameMs, ms);
                ++out.frames;
                // Gives up only when there is an error and the bundle is neither being requested
                // nor loaded; otherwise the loop would never end. out.ok is still false here, so
                // Report marks the run as failed.
                if (!loader->GetAssetBundleError("ab_data").empty() && !loader->m_requestAssetBundles.Contains("ab_data") &&
                    !loader->m_loadedAssetBundles.Contains("ab_data"))
                    return out;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the rest of the frame
            }
            out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            auto bundle = *loader->m_loadedAssetBundles.Find("ab_data");
            auto asset = engine::AssetCast<engine::TextAsset>(bundle->LoadAsset("Assets/Data/table7.csv"));
            // Reading one table back and checking its 4 MiB length shows that the bundle was
            // decrypted into something usable. It happens after the time was taken, but before the
            // peak is read.
            out.ok = asset && asset->bytes().size() == (size_t(4) << 20);
            out.peakKb = double(MaxRssKb() - rss0);
            return out;
        });
        Report(state, r, double(fs::file_size(file)));
    }
}
BENCHMARK(BM_LoadEncrypted256MiB_Loader)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LoadEncrypted256MiB_ReadAndEvp(benchmark::State& state) {
    const fs::path file = BigEncryptedBundle();
    for (auto _ : state) {
        LoadFigures r = InChild([&] {
            LoadFigures out;
            const long rss0 = std::max(CurrentRssKb(), MaxRssKb());
            const auto start = std::chrono::steady_clock::now();
            const int fd = ::open(file.c_str(), O_RDONLY);
            struct stat st {};
            ::fstat(fd, &st);
            // Plain new[] leaves the bytes uninitialised. A vector would zero 256 MiB first and
            // add that to the measured time.
            std::unique_ptr<unsigned char[]> in(new unsigned char[size_t(st.st_size)]);
            const ssize_t n = ::read(fd, in.get(), size_t(st.st_size));
            ::close(fd);
            std::unique_ptr<unsigned char[]> plain(new unsigned char[size_t(st.st_size) + 16]);
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey.data()), nullptr);
            int a = 0, b = 0;
            // A short read fails here before any decryption. The length must fit in an int, which
            // 256 MiB does.
            const bool ok = n == st.st_size && EVP_DecryptUpdate(ctx, plain.get(), &a, in.get(), int(n)) == 1 &&
                            EVP_DecryptFinal_ex(ctx, plain.get() + a, &b) == 1;
            EVP_CIPHER_CTX_free(ctx);
            out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Uses a byte from the middle of the output, so the compiler has to treat the
            // plaintext as needed.
            benchmark::DoNotOptimize(plain[size_t(a + b) / 2]);
            out.ok = ok;
            out.peakKb = double(MaxRssKb() - rss0);
            return out;
        });
        Report(state, r, double(fs::file_size(file)));
    }
}
BENCHMARK(BM_LoadEncrypted256MiB_ReadAndEvp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A 16 MiB download from the in-process resource server: an engine web request polled once per
// "frame" (frames back to back, waiting on the sockets in between) against a blocking libcurl
// transfer of the same file.
struct Served {
    // The server lives as long as this object, so the url stays valid for both download
    // benchmarks. Start returns the port, which is why the url is put together only afterwards.
    resources::FileServer server;
    std::string url;
    Served() {
        fs::create_directories(Dir() / "serve");
        WriteFile(Dir() / "serve" / "bundle16", std::string(16u << 20, 'b'));
        server.SetLogRequests(false);
        int port = server.Start(Dir() / "serve");
        url = "http://127.0.0.1:" + std::to_string(port) + "/bundle16";
    }
};
Served& TheServer() {
    static Served served;
    return served;
}

void BM_Download16MiB_WebRequest(benchmark::State& state) {
    auto& s = TheServer();
    int polls = 0;
    for (auto _ : state) {
        auto req = engine::WebRequest::Get(s.url);
        req->Send();
        while (!req->IsDone()) {
            engine::WebRequests::Poll();
            ++polls;
            // Skipped once the request is done, so a finished download does not pay for another
            // wait.
            if (!req->IsDone()) engine::WebRequests::Wait(1);
        }
        if (req->data().size() != (16u << 20)) state.SkipWithError("short download");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (16 << 20));
    // Average number of passes through the loop per download, that is, how many frames the
    // transfer was spread over.
    state.counters["polls_per_download"] = double(polls) / double(state.iterations());
}
BENCHMARK(BM_Download16MiB_WebRequest)->Unit(benchmark::kMillisecond);

// Adds up the bytes and keeps none of them. libcurl aborts the transfer if the callback returns
// anything but the number of bytes it was given.
size_t Discard(char*, size_t size, size_t n, void* ud) {
    *static_cast<size_t*>(ud) += size * n;
    return size * n;
}

void BM_Download16MiB_BlockingCurl(benchmark::State& state) {
    auto& s = TheServer();
    for (auto _ : state) {
        // A new handle per iteration, so no connection is carried over from the previous transfer
        // and each one includes its own connect.
        CURL* e = curl_easy_init();
        size_t got = 0;
        curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &got);
        curl_easy_perform(e);
        curl_easy_cleanup(e);
        // got counts what really arrived, so a transfer that failed or broke off shows up here as
        // a wrong length.
        if (got != (16u << 20)) state.SkipWithError("short download");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (16 << 20));
}
BENCHMARK(BM_Download16MiB_BlockingCurl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
