/*
 * Runs the resource start as one chain of coroutines: Initialize awaits the folder routines, the
 * server requests, DownloadFiles and the bundle loader one after another. The version file in the
 * download folder links the steps, because the first copy writes it, the comparison reads it, and
 * a bundle that fails to load loses its entry there. A failed configuration, version or size
 * request, download or bundle load ends the run through ShowFailure, whose retry button starts
 * Initialize again with the callback kept in retryFinished_. The cached panel and root pointers
 * are raw, so they are tested with IsAlive before use.
 */
#include "resources/update/resources_manager.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <filesystem>
#include <random>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/singleton.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/net/web_request.h"
#include "engine/prefs/player_prefs.h"
#include "engine/scene/resources.h"
#include "localization/ec_localization.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/store/tap_tap_interface.h"
#include "resources/downloader/resource_downloader.h"
#include "resources/loader/asset_bundle_loader.h"
#include "resources/signing/version_signature.h"
#include "services/scene_utils/scene_utils.h"
#include "util/file/read_file.h"
#include "util/text/format.h"
#include "util/text/number.h"
#include "util/text/strings.h"

namespace fs = std::filesystem;
using util::text::FormatText;

namespace {

constexpr const char* kUIRootName = "UI_Root(2D)";
constexpr const char* kUIRootTemplate = "Prefabs/UI_Root(2D)";
constexpr const char* kCanvasName = "UICanvas";
constexpr const char* kUpdatePanelTemplate = "Prefabs/panel_update";
constexpr const char* kMessageBoxTemplate = "Prefabs/panel_updatemessagebox";
// A cleaned folder gets this suffix, with a number added when the name is taken. RemoveLeftovers
// finds them all again by the shared prefix.
constexpr const char* kRemovedSuffix = ".removed";
constexpr uint64_t kMaxSignatureBytes = 4096;  // version.txt.sig is 129 bytes

void Startup(const std::string& status, const TalkingDataInterface::Texts& extra = {}) {
    TalkingDataInterface::Startup(status, extra);
}

// The list alternates keys and values, as do the lists given to Startup elsewhere here.
TalkingDataInterface::Texts NetworkProperty() {
    return {"Vimbra_Network", engine::NetworkReachabilityName(engine::Application::internetReachability())};
}

std::string Localized(std::string_view key, std::initializer_list<util::text::FormatArg> args = {}) {
    return ECLocalization::GetInstance()->Format(key, args);
}

// Only a JSON true is true: doc[key].status.
bool StatusIsTrue(const nlohmann::json& doc, const char* key) {
    // A missing key, a value that is not an object and a status of 1 or "true" all give false, so
    // a malformed configuration neither blocks the start nor sends the player to an update.
    if (!doc.is_object()) return false;
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_object()) return false;
    auto status = it->find("status");
    return status != it->end() && status->is_boolean() && status->get<bool>();
}

// A missing or non-text member gives an empty string. For version_md5 that means the checksum
// comparison is skipped.
std::string TextMember(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The configuration lists the builds that must ask first. With "ask_download": [101, 102], build
// 102 gets the question and build 103 downloads without one; a text element such as "103" does not
// match.
bool AskDownload(const nlohmann::json& doc) {
    if (!doc.is_object()) return false;
    auto it = doc.find("ask_download");
    if (it == doc.end() || !it->is_array()) return false;
    for (const auto& e : *it) {
        if (e.is_number_integer() && e.get<int64_t>() == ECGlobal::Build) return true;
        if (e.is_number_unsigned() && e.get<uint64_t>() == uint64_t(int64_t(ECGlobal::Build))) return true;
    }
    return false;
}

// The request is already sent on return, so the caller only awaits it and then tests Failed. The
// cap limits how large a body the server can make the game hold.
engine::WebRequest::Ptr ServerFileRequest(const std::string& url, uint64_t cap) {
    auto request = engine::WebRequest::Get(url);
    request->SetStallTimeout(ResourcesManager::kStallSeconds);
    request->SetMaxResponseBytes(cap);
    request->Send();
    return request;
}

bool Failed(const engine::WebRequest& r) { return r.result() != engine::WebRequestResult::Success; }

// Works in binary megabytes: 1572864 bytes become 1.5 before the formatting to two decimals.
std::string Megabytes(double bytes) { return util::text::FormatFixed(bytes / 1024.0 / 1024.0, 2); }

// Copies a file through a temporary beside the target, renamed over it.
bool CopyAtomic(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    const fs::path tmp = to.string() + ".copy";
    // The rename runs only after a complete copy, so a failure at either step leaves an existing
    // target as it was. The temporary sits in the target's folder because a rename cannot cross
    // file systems.
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp);
        *error = ec.message();
        return false;
    }
    return true;
}

// Deletes folders that an interrupted clean left renamed beside the download folder.
void RemoveLeftovers(const fs::path& folder) {
    std::error_code ec;
    const fs::path parent = folder.parent_path();
    const std::string prefix = folder.filename().string() + kRemovedSuffix;
    // A parent that cannot be opened yields the end iterator and the loop does nothing. A failed
    // delete does not stop the scan, because increment sets ec anew before the condition tests it.
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) fs::remove_all(it->path(), ec);
    }
}

fs::path DownloadFolder() {
    // Trailing slashes must go: for "a/b/" the filename would be empty and an added suffix would
    // name "a/b/.removed" inside the folder, instead of "a/b.removed" beside it.
    std::string p = ECGlobal::AssetBundlesDownloadPath();
    while (!p.empty() && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

void ResourcesManager::RegisterType() { engine::TypeRegistry::Register<ResourcesManager>("ResourcesManager"); }

ResourcesManager* ResourcesManager::GetInstance() { return engine::InstanceIn(m_Instance, "ResourcesManager"); }

// UpdateModule reads m_Instance directly, so it has to be set while this object lives and
// forgotten in OnDestroy.
void ResourcesManager::Awake() { engine::RecordInstance(m_Instance, this); }

void ResourcesManager::OnDestroy() { engine::ForgetInstance(m_Instance, this); }

// Returns the parent for panels: the canvas when the root has one, else the root itself. The
// result is cached, but the cached object can be destroyed with its scene, hence the liveness
// test. Null means that neither a scene object nor the template was found.
engine::GameObject* ResourcesManager::GetUIRoot() {
    if (engine::IsAlive(m_uiroot)) return m_uiroot;
    m_uiroot = nullptr;
    engine::GameObject* root = engine::GameObject::Find(kUIRootName);
    if (!root) {
        auto tpl = engine::Resources::LoadTemplate(kUIRootTemplate);
        if (!tpl) {
            engine::Log::Error(std::string("ResourcesManager: no UI root template ") + kUIRootTemplate);
            return nullptr;
        }
        auto instance = engine::Object::Instantiate(tpl.get());
        // This is the name that Find looks for above, so a later search can meet this instance
        // instead of creating another root.
        instance->SetName(kUIRootName);
        root = instance.get();
    }
    engine::GameObject* canvas = ECVimbraHelper::FindChild(root, kCanvasName);
    m_uiroot = canvas ? canvas : root;
    return m_uiroot;
}

// Returns null when the root, the template or the component is missing. The callback is then
// dropped without being called, so a caller that waits for an answer must test the result first.
// The message is logged in both cases.
UIMessageBox* ResourcesManager::ShowMessageBox(const std::string& message, const std::string& yes, bool showClose,
                                               UIMessageBox::Callback callback) {
    engine::GameObject* root = GetUIRoot();
    auto tpl = engine::Resources::LoadTemplate(kMessageBoxTemplate);
    UIMessageBox* box = nullptr;
    if (root && tpl) {
        auto go = engine::Object::Instantiate(tpl.get(), root->transform());
        go->transform()->SetLocalPosition({0, 0, 0});
        go->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
        go->transform()->SetLocalScale({1, 1, 1});
        box = go->GetComponent<UIMessageBox>();
    }
    engine::Log::Info("ResourcesManager: " + message);
    if (!box) {
        engine::Log::Error(std::string("ResourcesManager: the message box cannot be shown (") + kMessageBoxTemplate + ")");
        return nullptr;
    }
    box->Show(message, yes, showClose, std::move(callback));
    return box;
}

// Called as the last act of a run: the caller returns right after it, and the box alone decides
// whether a new run starts or the game quits.
void ResourcesManager::ShowFailure(const std::string& key) {
    ShowMessageBox(Localized(key), Localized("重试"), false, [this, weak = std::weak_ptr<ResourcesManager>(engine::Share(this))](bool accepted) {
        // The box can outlive the manager, so the callback holds only a weak reference and does
        // nothing once the manager is gone.
        auto self = weak.lock();
        if (!self || !engine::IsAlive(self.get())) return;
        if (accepted) {
            Startup("点击重试");
            self->StartRoutine(self->Initialize(self->retryFinished_));
        } else {
            Startup("关闭游戏");
            engine::Application::Quit();
        }
    });
}

void ResourcesManager::SetTips(const std::string& key) {
    // Without a live panel the tip is dropped, so callers need no test of their own.
    if (engine::IsAlive(m_uiupdate)) m_uiupdate->SetTips(Localized(key));
}

engine::Routine ResourcesManager::InitializeUserFilesDownloadDirectory() {
    const std::string path = ECGlobal::UserFilesDownloadPath();
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        // create_directories returns false when it made nothing new, so the second test decides
        // whether the folder is there. A failure is only logged, and the start goes on.
        if (fs::create_directories(path, ec) || fs::is_directory(path, ec))
            engine::Log::Info(FormatText("创建目录成功 {0}", path));
        else
            engine::Log::Error(FormatText("创建目录失败 {0} {1}", path, ec.message()));
    }
    co_await engine::NextFrame{};
}

// Leaves the folder in one of two states: with a version file that describes its contents, or
// without one, which makes the next call copy again. It reports no result; Initialize works with
// whatever is on disk afterwards.
engine::Routine ResourcesManager::InitializeAssetBundlesDownloadDirectory() {
    const std::string path = ECGlobal::AssetBundlesDownloadPath();
    const fs::path folder = DownloadFolder();
    std::error_code ec;
    // Runs before the clean below, so it deals with folders from earlier starts and not with the
    // one this call may rename.
    RemoveLeftovers(folder);
    if (engine::PlayerPrefs::GetString(kCleanABsKey, "0") == "1") {
        // Renamed away first: a kill before the delete ends leaves nothing half-deleted in place.
        bool removed = false;
        if (fs::exists(folder, ec)) {
            fs::path away = folder.string() + kRemovedSuffix;
            // Picks the first free name: ".removed", then ".removed1", ".removed2" and so on.
            // Renaming onto a leftover that still has files in it would fail.
            for (int i = 1; fs::exists(away, ec); ++i) away = folder.string() + kRemovedSuffix + std::to_string(i);
            fs::rename(folder, away, ec);
            if (ec) engine::Log::Error(FormatText("删除沙盒资源目录失败 {0} {1}", path, ec.message()));
            else removed = true;
            engine::PlayerPrefs::SetString(kCleanABsKey, "0");
            engine::PlayerPrefs::Save();
            if (removed) fs::remove_all(away, ec);
        } else {
            // There is nothing to delete. This is also the path after a kill between the rename
            // and the saved preference: the folder is already away and only the preference is left
            // to reset.
            engine::PlayerPrefs::SetString(kCleanABsKey, "0");
            engine::PlayerPrefs::Save();
        }
        if (removed) {
            engine::Log::Info(FormatText("删除沙盒资源目录 {0}", path));
            co_await engine::NextFrame{};
        }
    }
    const fs::path localVersion = folder / ECGlobal::VersionFileName;
    // The copy ends with the version file: a folder without one was never completely prepared.
    if (fs::is_directory(folder, ec) && fs::exists(localVersion, ec)) {
        co_await engine::NextFrame{};
        co_return;
    }
    // A folder that exists but has no version file skips the creation and is filled again over its
    // old files.
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            engine::Log::Error(FormatText("创建目录失败 {0} {1}", path, ec.message()));
            co_await engine::NextFrame{};
            co_return;
        }
        engine::Log::Info(FormatText("创建目录成功 {0}", path));
    }
    const std::string shipped = ECGlobal::AssetBundlesLocalPath();
    const std::string shippedVersion = shipped + ECGlobal::VersionFileName;
    std::string text, error;
    // Without a shipped version file nothing is copied and no local one is written. Initialize
    // then compares an empty local table with the server's.
    if (!util::file::ReadWholeFile(shippedVersion, text, &error)) {
        engine::Log::Info(FormatText("本地版本文件不存在 {0} {1}", shippedVersion, error));
        co_await engine::NextFrame{};
        co_return;
    }
    QZLanguage shippedTable;
    shippedTable.Load(std::string_view(text));
    QZLanguage copied;
    for (const auto& [name, md5] : shippedTable.entries()) {
        // The name becomes part of a path below the download folder, so a name that IsSafeName
        // refuses must not reach the copy.
        if (!ResourceDownloader::IsSafeName(name)) {
            engine::Log::Error("资源名不合法, 已跳过: " + name);
            continue;
        }
        const fs::path from = fs::path(shipped) / name;
        const fs::path to = folder / name;
        // A file that is missing or fails to copy stays out of the copied table, so the local
        // version file does not claim it and the comparison with the server can ask for it.
        if (!fs::is_regular_file(from, ec)) {
            engine::Log::Info(FormatText("本地资源文件不存在 {0} {1}", from.string(), "not found"));
            continue;
        }
        // Names may contain subfolders, which must exist before the temporary file can be created
        // in them.
        fs::create_directories(to.parent_path(), ec);
        if (!CopyAtomic(from, to, &error)) {
            engine::Log::Info(FormatText("本地资源文件不存在 {0} {1}", from.string(), error));
            continue;
        }
        copied.Set(name, md5);
    }
    // Written last, listing only what arrived.
    ResourceDownloader::WriteToFile(localVersion.string(), copied.GetFormatString());
    co_await engine::NextFrame{};
}

// Calls onInitFinished only when the run reaches its last line. Maintenance, an application update
// and the failures return earlier without calling it.
engine::Routine ResourcesManager::Initialize(InitFinished onInitFinished) {
    // Stored before the first await, because any later failure hands this copy to the retry.
    retryFinished_ = onInitFinished;
    engine::Log::Info("初始化资源管理器>>>>>>>>>>>>>>>> ");
    TapTapInterface::GetInstance()->Init();
    {
        engine::Routine users = InitializeUserFilesDownloadDirectory();
        co_await users;
    }
    // The mode is a shared static that could change while this routine waits. The copy keeps one
    // run on one mode.
    const ResourceMode mode = m_LoadResourcesMode;
    if (mode == ResourceMode::Internet) {
        // A retry finds the panel of the run before it still alive and uses it again, so panels do
        // not pile up.
        if (!engine::IsAlive(m_uiupdate)) {
            m_uiupdate = nullptr;
            engine::GameObject* root = GetUIRoot();
            auto tpl = engine::Resources::LoadTemplate(kUpdatePanelTemplate);
            if (root && tpl) {
                auto go = engine::Object::Instantiate(tpl.get(), root->transform());
                go->transform()->SetLocalPosition({0, 0, 0});
                go->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
                go->transform()->SetLocalScale({1, 1, 1});
                m_uiupdate = go->GetComponent<UIResourcesUpdate>();
            }
            if (m_uiupdate) m_uiupdate->Init();
            else engine::Log::Error(std::string("ResourcesManager: no update panel (") + kUpdatePanelTemplate + ")");
        }
        Startup("检查网络状态", NetworkProperty());
        if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
            ShowFailure("请检查网络");
            co_return;
        }
        Startup("检查更新", NetworkProperty());
        const std::string configUrl = ECGlobal::CreateRandomUrl(ECGlobal::BaseDownloadResourceURL() + ECGlobal::UpdateFileName);
        engine::Log::Info(FormatText("请求游戏启动配置:{0}", configUrl));
        engine::WebRequest::Ptr config = ServerFileRequest(configUrl, kMaxConfigBytes);
        co_await config;
        // An empty body counts as a failure even when the request succeeded, since there is
        // nothing to parse.
        if (Failed(*config) || config->data().empty()) {
            Startup("请求游戏启动配置失败", {"url", configUrl, "result", config->resultName(), "error", config->error()});
            ShowFailure("请检查网络");
            co_return;
        }
        Startup("请求游戏启动配置成功", {"url", configUrl});
        // With exceptions turned off, a parse error comes back as a discarded value, which the
        // next test catches.
        nlohmann::json doc = nlohmann::json::parse(config->text(), nullptr, false);
        if (doc.is_discarded()) {
            engine::Log::Error("ResourcesManager: the start-up configuration is not JSON");
            ShowFailure("请检查网络");
            co_return;
        }
        // Kept before the checks below, so UpdateJsonString has the configuration even when
        // maintenance or an update ends the run.
        m_updateJsonString = doc.dump();
        // Tested before the update flag: when both are true, the player sees the maintenance text
        // and no update is started. There is no retry box here, so the run simply ends.
        if (StatusIsTrue(doc, "maintenance")) {
            std::string message;
            if (auto it = doc.find("maintenance"); it != doc.end()) message = TextMember(*it, "message");
            engine::Log::Info("ResourcesManager: maintenance: " + message);
            if (engine::IsAlive(m_uiupdate)) m_uiupdate->SetText(message);
            co_return;
        }
        if (StatusIsTrue(doc, "update")) {
            TapTapInterface::GetInstance()->UpdateGame();
            engine::Log::Info("TapUpdate UpdateGame");
            co_return;
        }
        const std::string versionMd5 = TextMember(doc, "version_md5");
        {
            // Must finish before the local version file is read further down, because a first
            // start creates that file here.
            engine::Routine folder = InitializeAssetBundlesDownloadDirectory();
            co_await folder;
        }
        co_await engine::NextFrame{};

        const std::string versionUrl = ECGlobal::CreateRandomUrl(ECGlobal::BaseDownloadResourceURL() + ECGlobal::VersionFileName);
        engine::Log::Info("请求资源版本文件=" + versionUrl);
        engine::WebRequest::Ptr version = ServerFileRequest(versionUrl, kMaxListBytes);
        co_await version;
        if (Failed(*version) || version->data().empty()) {
            engine::Log::Warning(FormatText("ResourcesManager: the version file request failed: {0} {1}",
                                            version->resultName(), version->error()));
            ShowFailure("请检查网络");
            co_return;
        }
        Startup("请求资源版本文件成功", {"url", versionUrl});
        // Set when the server's version file cannot be relied on. The file list then stays empty,
        // nothing is downloaded, and the start goes on with what is on disk. The two checks below
        // can set the flag but do not clear it.
        bool stale = false;
        if (!versionMd5.empty()) {
            const std::string md5 = Utility::MD5(version->data());
            const std::string parts = versionUrl + "=" + md5 + "   " + versionMd5;
            engine::Log::Info("version文件md5:" + parts);
            // A plain text comparison, so the letter case of the configured checksum matters too.
            if (md5 != versionMd5) {
                stale = true;
                Startup("version文件不是最新的", {"url", versionUrl});
                engine::Log::Info("version文件不是最新的:" + parts);
            }
        }
        // With the publisher's key set, the version file must carry its signature.
        if (const std::string publicKey = engine::Settings::GetString(resources::kPublicKeySetting); !publicKey.empty()) {
            const std::string sigUrl = ECGlobal::CreateRandomUrl(ECGlobal::BaseDownloadResourceURL() +
                                                                 resources::SignatureFileName(ECGlobal::VersionFileName));
            engine::WebRequest::Ptr sig = ServerFileRequest(sigUrl, kMaxSignatureBytes);
            co_await sig;
            std::optional<std::string> sigText;
            // A failed request leaves sigText without a value, so AcceptVersionFile can tell a
            // missing signature from an empty one. The check covers the same bytes that are parsed
            // below.
            if (!Failed(*sig)) sigText = sig->text();
            std::string why;
            if (!resources::AcceptVersionFile(publicKey, version->data(), sigText, &why)) {
                engine::Log::Error(why);
                stale = true;
            }
        }
        const std::string localPath = ECGlobal::AssetBundlesDownloadPath() + ECGlobal::VersionFileName;
        QZLanguage local;
        // A file that cannot be loaded leaves the table empty, as on a start where nothing was
        // copied.
        if (auto loaded = QZLanguage::LoadFile(localPath)) local = std::move(*loaded);
        std::vector<QZLanguage::Entry> files;
        if (!stale) {
            QZLanguage server;
            server.Load(std::string_view(version->data()));
            files = local.Diff(server);
        }
        for (const auto& [name, md5] : files) engine::Log::Info("需要下载资源=" + name);
        engine::Log::Info(FormatText("需要下载资源数量={0}", int(files.size())));

        if (!files.empty()) {
            Startup("开始下载资源");
            const std::string sizeUrl = ECGlobal::CreateRandomUrl(ECGlobal::BaseDownloadResourceURL() + ECGlobal::SizeFileName);
            engine::WebRequest::Ptr size = ServerFileRequest(sizeUrl, kMaxListBytes);
            co_await size;
            engine::Log::Info(FormatText("请求资源size文件:{0} {1}", sizeUrl, size->resultName()));
            // The size file as a whole is required, whereas a single name missing from it only
            // counts as 0 bytes.
            if (Failed(*size)) {
                Startup("请求资源size文件失败", {"url", sizeUrl, "result", size->resultName(), "error", size->error()});
                ShowFailure("请检查网络");
                co_return;
            }
            Startup("请求资源size文件成功", {"url", sizeUrl});
            QZLanguage sizeTable;
            sizeTable.Load(std::string_view(size->data()));
            std::unordered_map<std::string, uint64_t> sizes;
            for (const auto& [name, value] : sizeTable.entries()) {
                auto n = util::text::ParseInt64(value);
                // Negative numbers are refused as well: cast to uint64_t, -5 would become a huge
                // size and spoil the total.
                if (!n || *n < 0) {
                    engine::Log::Warning(FormatText("资源大小无法解析 {0}={1}, 按 0 计", name, value));
                    sizes[name] = 0;
                } else {
                    sizes[name] = uint64_t(*n);
                }
            }
            // Used only for the text of the question. DownloadFiles adds up the bytes again as
            // integers for the progress.
            float total = 0;
            for (const auto& [name, md5] : files)
                if (auto it = sizes.find(name); it != sizes.end()) total += float(it->second);
            const std::string sizeText = Megabytes(double(total));
            if (AskDownload(doc)) {
                // Shared with the callback, so the flag stays valid even if the box answers after
                // this routine is gone. A refusal leaves it false, so the loop below keeps waiting
                // while the game quits and no download starts. Without a box there is nobody to
                // ask and the loop is skipped.
                auto accepted = std::make_shared<bool>(false);
                UIMessageBox* box = ShowMessageBox(
                    Localized("检测到有新的游戏内容需要更新，更新包大小 {0}MB，点击关闭将退出游戏。", {sizeText}),
                    Localized("下载"), true, [accepted](bool yes) {
                                   if (yes) {
                                       *accepted = true;
                                       Startup("点击下载资源");
                                   } else {
                                       Startup("拒绝下载");
                                       engine::Application::Quit();
                                   }
                               });
                if (!box) engine::Log::Warning("ResourcesManager: the download question cannot be shown; downloading");
                while (box && !*accepted) co_await engine::NextFrame{};
            }
            bool ok = false;
            {
                // The pointers to local and ok refer to this routine's variables, which stay in
                // place while it awaits the download.
                engine::Routine download = DownloadFiles(std::move(files), &local, std::move(sizes), &ok);
                co_await download;
            }
            if (!ok) {
                Startup("部分资源下载失败");
                ShowFailure("资源下载失败");
                co_return;
            }
            Startup("全部更新资源下载完成");
            if (engine::IsAlive(m_uiupdate)) m_uiupdate->SetProgress(1.0f, "");
        }
    }

    // The other modes come straight here; Internet mode arrives after its update, or with nothing
    // to download.
    Startup("检查更新结束");
    std::string base;
    if (mode == ResourceMode::LocalSimulate) base = ECGlobal::AssetBundlesOutputPath();
    else if (mode == ResourceMode::Internet) base = ECGlobal::AssetBundlesDownloadPath();
    AssetBundleLoader* loader = AssetBundleLoader::GetInstance();
    {
        engine::Routine init = loader->Initialize(base, mode, m_RealtimeResources);
        co_await init;
    }
    std::vector<std::string> wanted;
    // Internet waits for the script and data bundles, LocalSimulate for the script bundle and,
    // unless m_ReaktimeConfig is set, the data bundle. Local waits for none, so the loop below
    // does not run.
    if (mode != ResourceMode::Local) wanted.push_back(ECGlobal::m_luaAssetBundle);
    if (mode == ResourceMode::Internet || (mode == ResourceMode::LocalSimulate && !m_ReaktimeConfig))
        wanted.push_back(ECGlobal::m_dataAssetBundle);
    for (const std::string& name : wanted) {
        SetTips("加载本地资源");
        {
            engine::Routine load = loader->AsyncLoadAssetBundle(name);
            co_await load;
        }
        if (!loader->GetLoadedAssetBundle(name)) {
            std::string why = loader->GetAssetBundleError(name);
            engine::Log::Error(FormatText("ResourcesManager: {0} cannot be loaded: {1}", name, why.empty() ? "not loaded" : why));
            // Only this mode fetches files by comparing version tables, so only here does dropping
            // the entry bring the bundle back.
            if (mode == ResourceMode::Internet) {
                // The next check downloads it again.
                const std::string localPath = ECGlobal::AssetBundlesDownloadPath() + ECGlobal::VersionFileName;
                if (auto table = QZLanguage::LoadFile(localPath); table && table->Remove(name))
                    ResourceDownloader::WriteToFile(localPath, table->GetFormatString());
            }
            ShowFailure("资源下载失败");
            co_return;
        }
    }
    Startup("加载AB资源");
    co_await engine::NextFrame{};
    if (onInitFinished) onInitFinished();
}

// The lists are taken by value because a coroutine outlives the call expression and must own them
// across its waits. local and ok belong to the caller, and ok is written only at the very end.
engine::Routine ResourcesManager::DownloadFiles(std::vector<QZLanguage::Entry> files, QZLanguage* local,
                                                std::unordered_map<std::string, uint64_t> sizes, bool* ok) {
    ResourceDownloader* downloader = ResourceDownloader::GetInstance();
    UpdateProgress progress;
    progress.totalFiles = int(files.size());
    std::unordered_map<std::string, uint64_t> sizeOf;
    for (const auto& [name, md5] : files) {
        auto it = sizes.find(name);
        const uint64_t s = it != sizes.end() ? it->second : 0;
        // Each listed file gets an entry, with 0 for an unknown size, so the lookups below find
        // their name.
        sizeOf[name] = s;
        progress.totalBytes += s;
    }
    const std::string sizeText = Megabytes(double(progress.totalBytes));
    // sizes is moved away here and must not be read afterwards; sizeOf holds what the progress
    // needs.
    downloader->SetExpectedSizes(std::move(sizes));
    // The downloader works on this routine's lists: a routine stopped early takes its work back.
    struct Release {
        ResourceDownloader* d;
        // Runs on the normal end as well as on an early stop. Locals are destroyed before a
        // coroutine's parameters, so the files list still exists during Cancel.
        ~Release() {
            if (engine::IsAlive(d)) d->Cancel();
        }
    } release{downloader};
    {
        engine::Routine start = downloader->UpdateResources(files, local);
        co_await start;
    }
    if (engine::IsAlive(m_uiupdate)) m_uiupdate->SetProgress(0.0f, "");
    co_await engine::NextFrame{};
    while (!downloader->GetDownloadIsFinished()) {
        // Adds finished files, files being written and the received part of running requests. With
        // sizes 100, 60 and 40, the first finished, the second being written and 55 bytes received
        // for the third, this gives 100 + 60 + 40 = 200, since a request counts at most its listed
        // size.
        uint64_t done = 0;
        for (const auto& [name, md5] : downloader->GetDownloads()) done += sizeOf[name];
        for (const auto& [name, md5] : downloader->GetCommitting()) done += sizeOf[name];  // received, being written
        const auto& inFlight = downloader->GetRequests();
        for (const auto& [request, entry] : inFlight)
            done += std::min(downloader->ReceivedBytes(request), sizeOf[entry.first]);
        // Keeps the fraction at 1 or below even if the sum exceeds the total.
        progress.doneBytes = std::min(done, progress.totalBytes);
        progress.doneFiles = int(downloader->GetDownloads().size());
        // The panel changes only while a request is running, whereas the listener is called on
        // each pass of this loop.
        if (!inFlight.empty() && engine::IsAlive(m_uiupdate)) {
            if (progress.totalBytes > 0)
                m_uiupdate->SetProgress(float(double(progress.doneBytes) / double(progress.totalBytes)),
                                        Megabytes(double(progress.doneBytes)) + "/" + sizeText + "MB");
            else
                m_uiupdate->SetProgress(float(progress.doneFiles) / float(std::max(progress.totalFiles, 1)),
                                        FormatText("{0}/{1}", progress.doneFiles, progress.totalFiles));
        }
        if (progressListener) progressListener(progress);
        co_await engine::NextFrame{};
    }
    // The last report is counted anew from the finished downloads alone. After an error it can
    // stay below the totals although finished is true: finished means that the download is over,
    // and ok tells whether it succeeded.
    co_await engine::NextFrame{};
    progress.doneFiles = int(downloader->GetDownloads().size());
    progress.doneBytes = 0;
    for (const auto& [name, md5] : downloader->GetDownloads()) progress.doneBytes += sizeOf[name];
    progress.finished = true;
    if (progressListener) progressListener(progress);
    *ok = !downloader->GetDownloadIsError();
}

engine::Routine ResourcesManager::OnCleanUpdateUI() {
    co_await engine::WaitForSeconds{1.0f};
    // Tested after the wait, because the panel can be destroyed during that second.
    if (engine::IsAlive(m_uiupdate)) engine::Object::Destroy(m_uiupdate->gameObject());
    m_uiupdate = nullptr;
    co_await engine::NextFrame{};
}
