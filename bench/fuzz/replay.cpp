// Without libFuzzer: runs the fuzz target over saved inputs (files, or every file under folders),
// so the crashes found once stay mended. Usage: fuzz_<name> PATH...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Stands in for libFuzzer's driver: main calls the target's optional initializer, runs the empty
// input, then passes each path to RunOne, which reads the whole file and hands it to the target.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

void RunOne(const std::filesystem::path& path, int& count) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Printed before the run, so after a crash the last line names the input that caused it.
    std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
}

}  // namespace

int main(int argc, char** argv) {
    // The weak symbol has a null address when the target defines no initializer, hence the test.
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    // The empty input is not included in count.
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
            // Directory iteration order is unspecified; sorting makes runs repeatable.
            std::sort(files.begin(), files.end());
            for (const auto& f : files) RunOne(f, count);
        } else if (std::filesystem::exists(p, ec)) {
            RunOne(p, count);
        }
    }
    std::fprintf(stderr, "replayed %d inputs\n", count);
    return 0;
}
