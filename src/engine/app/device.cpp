// Screen and SystemInfo: values set explicitly win, then the settings, then the defaults or the system.
#include <unistd.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "util/file/atomic_file.h"
#include "util/text/hex.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// Holds only explicit overrides. An empty optional makes the getters read the settings on every
// call, so a changed setting shows at once unless an override hides it.
struct ScreenState {
    std::optional<Resolution> resolution;
    std::optional<float> dpi;
    std::optional<Rect> safeArea;
};

ScreenState& ScreenData() {
    static ScreenState state;
    return state;
}

// The optionals tell "never set" from "set to an empty string": SetDeviceName("") makes
// deviceName() return "" and not the host name.
struct DeviceState {
    std::optional<std::string> model, name, uniqueId, os, processor;
    std::optional<int> memory;
    std::string idFolder;  // persistentDataPath the cached id belongs to
    std::string cachedId;
};

DeviceState& Device() {
    static DeviceState state;
    return state;
}

// The range is checked in 64 bits before narrowing, so a huge value cannot wrap into a plausible
// int. Values such as 0, -5 or 1000001 give the default with a warning.
int PositiveSetting(std::string_view path, int def) {
    const int64_t v = Settings::GetInt(path, def);
    if (v > 0 && v <= 1000000) return static_cast<int>(v);
    Settings::WarnBadValue(path, "a whole number from 1 to 1000000");
    return def;
}

std::string RandomHexId() {
    std::random_device rd;
    unsigned char bytes[16];
    // One draw per byte, keeping its low 8 bits; 16 bytes become 32 hex digits, which ValidId
    // accepts when the file is read back.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rd());
    std::string out;
    util::text::AppendHexLower(out, bytes, sizeof bytes);
    return out;
}

bool ValidId(const std::string& id) {
    if (id.size() < 8 || id.size() > 128) return false;
    // The cast matters: std::isalnum is undefined for a negative char, which bytes above 127 can
    // be.
    for (char c : id) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    return true;
}

// Reads or creates <folder>/device_id.txt; a new id is written atomically.
std::string StoredDeviceId(const std::string& folder) {
    const fs::path file = fs::path(folder) / "device_id.txt";
    {
        // The block closes the file before a replacement is written. A missing or empty file falls
        // through silently to a new id; unusable content is logged first.
        std::ifstream in(file);
        std::string id;
        if (in && std::getline(in, id)) {
            while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
            if (ValidId(id)) return id;
            Log::Warning("SystemInfo: ignoring the damaged " + file.generic_string());
        }
    }
    const std::string id = RandomHexId();
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string error;
    // A failed write, including one caused by a folder that could not be created, only warns. The
    // id is still returned and cached by deviceUniqueIdentifier, but a later run cannot find it.
    if (!util::file::WriteFileAtomic(file, id + "\n", &error)) {
        Log::Warning("SystemInfo: cannot store the device id: " + error);
    }
    return id;
}

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 is a starts-with test. A line like "model name : X" yields "X"; if
        // no line gives a name, the machine type from uname is used.
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string v = line.substr(colon + 1);
                v.erase(0, v.find_first_not_of(" \t"));
                if (!v.empty()) return v;
            }
        }
    }
    struct utsname u {};
    if (uname(&u) == 0) return u.machine;
    return "unknown";
}

}  // namespace

int Screen::width() {
    const ScreenState& s = ScreenData();
    return s.resolution ? s.resolution->width : PositiveSetting("screen.width", 1080);
}

int Screen::height() {
    const ScreenState& s = ScreenData();
    return s.resolution ? s.resolution->height : PositiveSetting("screen.height", 1920);
}

float Screen::dpi() {
    const ScreenState& s = ScreenData();
    if (s.dpi) return *s.dpi;
    // NaN fails both comparisons, so it also ends in the warning and the default.
    const double v = Settings::GetDouble("screen.dpi", 320.0);
    if (v > 0 && v < 100000) return static_cast<float>(v);
    Settings::WarnBadValue("screen.dpi", "a positive number");
    return 320.0f;
}

Resolution Screen::currentResolution() {
    const ScreenState& s = ScreenData();
    if (s.resolution) return *s.resolution;
    return Resolution{width(), height(), PositiveSetting("screen.refreshRate", 60)};
}

Rect Screen::safeArea() {
    const ScreenState& s = ScreenData();
    if (s.safeArea) return *s.safeArea;
    // Computed on each call, so without an override it follows the current size.
    return Rect{0, 0, static_cast<float>(width()), static_cast<float>(height())};
}

// A bad size leaves the previous resolution and safe area untouched, whereas a bad refresh rate is
// merely replaced by 60.
void Screen::SetResolution(int w, int h, int refreshRate) {
    if (w <= 0 || h <= 0) {
        Log::Warning("Screen: ignoring the resolution " + std::to_string(w) + "x" + std::to_string(h));
        return;
    }
    ScreenData().resolution = Resolution{w, h, refreshRate > 0 ? refreshRate : 60};
    ScreenData().safeArea.reset();
}

void Screen::SetDpi(float value) {
    if (value > 0) ScreenData().dpi = value;
}

void Screen::SetSafeArea(const Rect& area) { ScreenData().safeArea = area; }

// Reads no settings itself; with the overrides gone, the next getter call does.
void Screen::Reset() { ScreenData() = ScreenState{}; }

std::string SystemInfo::deviceModel() {
    const DeviceState& d = Device();
    return d.model ? *d.model : Settings::GetString("device.model", "ecshell Desktop");
}

std::string SystemInfo::deviceName() {
    const DeviceState& d = Device();
    if (d.name) return *d.name;
    if (Settings::Has("device.name")) return Settings::GetString("device.name");
    char host[256] = {};
    // The zeroed buffer and the length of one less keep the name terminated even when gethostname
    // truncates it.
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
    return "localhost";
}

std::string SystemInfo::deviceUniqueIdentifier() {
    DeviceState& d = Device();
    if (d.uniqueId) return *d.uniqueId;
    const std::string fromSettings = Settings::GetString("device.uniqueIdentifier");
    if (!fromSettings.empty()) return fromSettings;
    const std::string& folder = Application::persistentDataPath();
    // The cache is tied to its folder, so configuring another data folder loads that folder's id.
    // Before Configure the folder is empty and a random id is kept in memory only; the first call
    // after Configure replaces it with the stored one.
    if (d.cachedId.empty() || d.idFolder != folder) {
        d.cachedId = folder.empty() ? RandomHexId() : StoredDeviceId(folder);
        d.idFolder = folder;
    }
    return d.cachedId;
}

std::string SystemInfo::operatingSystem() {
    const DeviceState& d = Device();
    if (d.os) return *d.os;
    if (Settings::Has("device.operatingSystem")) return Settings::GetString("device.operatingSystem");
    struct utsname u {};
    if (uname(&u) == 0) return std::string(u.sysname) + " " + u.release;
    return "Unknown";
}

int SystemInfo::systemMemorySize() {
    const DeviceState& d = Device();
    if (d.memory) return *d.memory;
    const int64_t fromSettings = Settings::GetInt("device.memoryMB", 0);
    // The upper bound keeps the cast within int; a value outside 1 to 2147483647 falls through to
    // the physical memory.
    if (fromSettings > 0 && fromSettings < (1LL << 31)) return static_cast<int>(fromSettings);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // Widened before multiplying, since long may have 32 bits. For example 4194304 pages of 4096
    // bytes give 16384 MB.
    if (pages > 0 && size > 0) return static_cast<int>(static_cast<long long>(pages) * size / (1024 * 1024));
    return 0;
}

std::string SystemInfo::processorType() {
    const DeviceState& d = Device();
    if (d.processor) return *d.processor;
    if (Settings::Has("device.processorType")) return Settings::GetString("device.processorType");
    // The static reads the CPU name once, on the first call that finds neither an override nor a
    // setting.
    static const std::string cpu = CpuModel();
    return cpu;
}

void SystemInfo::SetDeviceModel(const std::string& value) { Device().model = value; }
void SystemInfo::SetDeviceName(const std::string& value) { Device().name = value; }
void SystemInfo::SetDeviceUniqueIdentifier(const std::string& value) { Device().uniqueId = value; }
void SystemInfo::SetOperatingSystem(const std::string& value) { Device().os = value; }
void SystemInfo::SetSystemMemorySize(int megabytes) { Device().memory = megabytes; }
void SystemInfo::SetProcessorType(const std::string& value) { Device().processor = value; }
// Drops the cached id too, so the next request goes back to the settings or the id file.
void SystemInfo::Reset() { Device() = DeviceState{}; }

}  // namespace engine
