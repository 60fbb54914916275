// libFuzzer target: a PlayerPrefs.json file through PlayerPrefs::Load, then a save of what was read.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/prefs/player_prefs.h"
#include "fuzz_support.h"

// Writes each input to a real file in a folder named after the process id, so fuzzing processes
// running side by side keep apart, then loads, changes, saves and reloads it through the static
// PlayerPrefs.
ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ecs-fuzz-prefs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "PlayerPrefs.json";
    {
        // The inner scope closes the stream, so the bytes are on file before Load opens it by
        // path.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << fuzzsupport::View(data, size);
    }
    engine::PlayerPrefs::Load(file.string());
    engine::PlayerPrefs::SetInt("fuzz", 1);
    engine::PlayerPrefs::Save();
    engine::PlayerPrefs::Load(file.string());  // what was saved reads back
    engine::PlayerPrefs::DeleteAll();
    std::error_code ec;
    // Clears whatever the run left in the folder, not just PlayerPrefs.json.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(e.path(), ec);
    return 0;
}
