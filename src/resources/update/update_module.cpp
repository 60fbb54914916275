/*
 * Connects the resource update to the rest of the program: it registers the types, gives scripts
 * access to the version and configuration texts, and prints the download progress on standard
 * output. OnRunStart installs a TerminalProgress as the manager's static progress listener,
 * DownloadFiles calls it while files arrive, and OnRunEnd removes it. Once the game has started,
 * the update panel is taken down.
 */
#include "resources/update/update_module.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "engine/core/object.h"
#include "engine/net/web_request.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_callback.h"
#include "lua/state/lua_state.h"
#include "network/http/qz_http_request.h"
#include "resources/downloader/resource_downloader.h"
#include "resources/update/resources_manager.h"
#include "util/file/read_file.h"
#include "util/text/number.h"

namespace resources {

namespace {

std::string Mb(uint64_t bytes) { return util::text::FormatFixed(double(bytes) / 1024.0 / 1024.0, 2); }

// The download on standard output: a bar redrawn in place on a terminal, else a line per tenth.
class TerminalProgress {
public:
    // Called on each pass of the download loop, so both branches drop most repeated reports but
    // let the finished one through. Without known sizes the fraction falls back to files, and a
    // total of 0 files divides by 1.
    void operator()(const UpdateProgress& p) {
        const bool tty = ::isatty(STDOUT_FILENO) == 1;
        const double fraction = p.totalBytes > 0 ? double(p.doneBytes) / double(p.totalBytes)
                                                 : double(p.doneFiles) / double(p.totalFiles > 0 ? p.totalFiles : 1);
        const std::string figures = Mb(p.doneBytes) + "/" + Mb(p.totalBytes) + " MB, " + std::to_string(p.doneFiles) +
                                    "/" + std::to_string(p.totalFiles) + " files";
        if (tty) {
            const auto now = std::chrono::steady_clock::now();
            if (!p.finished && now - last_ < std::chrono::milliseconds(100)) return;
            last_ = now;
            constexpr int kWidth = 30;
            // Rounds to the nearest cell: 0.5 gives int(15.5) = 15 marks and 15 dots. The fraction
            // must stay between 0 and 1, or one of the two lengths would turn negative and become
            // huge as a size_t.
            const int filled = int(fraction * kWidth + 0.5);
            std::string bar(size_t(filled), '#');
            bar.append(size_t(kWidth - filled), '.');
            std::printf("\rupdate [%s] %5.1f%% %s", bar.c_str(), fraction * 100.0, figures.c_str());
            if (p.finished) std::printf("\n");
        } else {
            // Cuts off instead of rounding: 0.47 is tenth 4, and the next line appears at 0.5 or
            // above.
            const int tenth = int(fraction * 10);
            if (!p.finished && tenth == lastTenth_) return;
            lastTenth_ = tenth;
            std::printf("update: %s%s\n", figures.c_str(), p.finished ? " (done)" : "");
        }
        std::fflush(stdout);
        // The object stays installed for the whole run. -1 matches no tenth, so a second download
        // prints its first line too.
        if (p.finished) lastTenth_ = -1;
    }

private:
    std::chrono::steady_clock::time_point last_{};
    int lastTenth_ = -1;
};

// An unreadable version file gives an empty string, not an error.
std::string LocalResourceVersion() {
    std::string text;
    if (!util::file::ReadWholeFile(ECGlobal::AssetBundlesDownloadPath() + ECGlobal::VersionFileName, text)) return {};
    return ResourceVersionOf(text);
}

// Returns no value to Lua, since the answer arrives later through the callback. A failed request
// passes an empty string, and an argument that is not a function leaves the callback empty, so it
// is tested before the call.
int GetNewestResourceVersionString(lua_State* L) {
    LUACALLBACKFUNC func = lua_isfunction(L, 1) ? LUACALLBACKFUNC(L, 1) : LUACALLBACKFUNC();
    auto callback = lua::LuaCallback<const std::string&>(L, std::move(func), &lua::PushText);
    static std::mt19937 random{std::random_device{}()};
    const std::string url = ECGlobal::BaseDownloadResourceURL() + ECGlobal::VersionFileName + "?t=" +
                            std::to_string(std::uniform_int_distribution<int>(100000, 999999)(random));
    QZHttpRequest* http = QZHttpRequest::GetInstance();
    if (!http) return 0;
    http->StartRoutine(http->GET(url, {}, [callback](engine::WebRequest& request) {
        std::string version;
        if (request.result() == engine::WebRequestResult::Success) version = ResourceVersionOf(request.text());
        if (callback) callback(version);
    }));
    return 0;
}

}  // namespace

// The version stands in the same table as the files, under the platform's name as its key.
std::string ResourceVersionOf(const std::string& versionFileText) {
    QZLanguage table;
    table.Load(std::string_view(versionFileText));
    return table.GetValue(Utility::GetPlatformName());
}

void UpdateModule::RegisterTypes() {
    ResourcesManager::RegisterType();
    ResourceDownloader::RegisterType();
    RegisterUpdatePanels();
}

void UpdateModule::ProvideGameUtil(GameUtilTable& table) {
    using lua::bind::detail::StaticThunk;
    table.Provide("GetIsRealtimeResources", &StaticThunk<[] { return ResourcesManager::m_RealtimeResources; }>);
    // Scripts get an empty string while no manager is alive.
    table.Provide("GetAppUpdateInfo", &StaticThunk<[]() -> std::string {
        ResourcesManager* m = ResourcesManager::m_Instance;
        return engine::IsAlive(m) ? m->UpdateJsonString() : std::string();
    }>);
    table.Provide("GetLocalResourceVersionString", &StaticThunk<[] { return LocalResourceVersion(); }>);
    table.Provide("GetNewestResourceVersionString", &lua::bind::Guarded<&GetNewestResourceVersionString>);
}

bool UpdateModule::OnRunStart() {
    ResourcesManager::progressListener = TerminalProgress{};
    return true;
}

// The routine runs on entry and waits a second before it destroys the panel. Without a live
// manager or panel there is nothing to start.
void UpdateModule::OnGameStarted(engine::Behaviour& entry) {
    ResourcesManager* m = ResourcesManager::m_Instance;
    if (engine::IsAlive(m) && engine::IsAlive(m->m_uiupdate)) entry.StartRoutine(m->OnCleanUpdateUI());
}

void UpdateModule::OnRunEnd() { ResourcesManager::progressListener = nullptr; }

}  // namespace resources
