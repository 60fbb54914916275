#pragma once
// ResourcesManager: the resource part of the boot. Initialize(onInitFinished) prepares the folders,
// asks the resource server's start-up configuration about maintenance and application updates,
// compares the local version file with the server's, asks before a large download when the
// configuration says so, has ResourceDownloader fetch the changed files, initializes the bundle
// loader and waits for the script and data bundles, then calls onInitFinished. Every step is
// reported as the analytics event "startup"; failures show a message box whose retry starts a new
// run (only what is on disk carries over).
//
// Beyond the plain steps:
//   - The first copy of the shipped files writes the local version file last, atomically, listing
//     only the files that were copied; a download folder without a version file is copied again.
//   - CleanABs "1" renames the download folder away before the preference is reset, then deletes
//     it, so an interrupted delete is finished by the next start.
//   - Only a JSON true counts as true in the configuration; "ask_download" elements that are not
//     integers are skipped. Requests that stall time out and show the retry message; bodies are
//     capped.
//   - A size that does not parse counts as 0 (warning); with no sizes at all the progress shows
//     files done of files listed.
//   - A script or data bundle that cannot load shows the download-failure message with its retry;
//     the bundle's entry is dropped from the local version file so the retry downloads it again.
//   - With the setting "update.publicKey", the version file must come with a valid signature
//     ("version.txt.sig"); otherwise the update is refused (logged) and the start goes on with what
//     is on disk.
//   - Panels go under the UI root's "UICanvas" whenever it has one.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "boot/config/ec_global.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "localization/qz_language.h"
#include "resources/update/update_panels.h"

// What the update shows while it downloads (the terminal's progress line reads it).
struct UpdateProgress {
    uint64_t doneBytes = 0;
    uint64_t totalBytes = 0;
    int doneFiles = 0;
    int totalFiles = 0;
    bool finished = false;
};

class ResourcesManager : public engine::Behaviour {
public:
    using InitFinished = std::function<void()>;

    static inline ResourceMode& m_LoadResourcesMode = ECGlobal::m_LoadResourcesMode;
    static inline bool m_RealtimeResources = false;
    static inline bool m_ReaktimeConfig = false;
    static inline ResourcesManager* m_Instance = nullptr;

    // Caps of the server files' bodies.
    static constexpr uint64_t kMaxConfigBytes = 4u << 20;
    static constexpr uint64_t kMaxListBytes = 16u << 20;
    // A server-file request that receives nothing for this long fails.
    static constexpr int kStallSeconds = 30;
    static constexpr const char* kCleanABsKey = "CleanABs";

    UIResourcesUpdate* m_uiupdate = nullptr;
    std::string m_updateJsonString;
    engine::GameObject* m_uiroot = nullptr;

    static ResourcesManager* GetInstance();
    static void RegisterType();

    engine::Routine Initialize(InitFinished onInitFinished);
    engine::Routine OnCleanUpdateUI();
    engine::Routine InitializeAssetBundlesDownloadDirectory();
    engine::Routine InitializeUserFilesDownloadDirectory();
    engine::GameObject* GetUIRoot();
    UIMessageBox* ShowMessageBox(const std::string& message, const std::string& yes, bool showClose,
                                 UIMessageBox::Callback callback);
    const std::string& UpdateJsonString() const { return m_updateJsonString; }

    // Progress listeners (the terminal line); called on the main thread while files download.
    using ProgressListener = std::function<void(const UpdateProgress&)>;
    static inline ProgressListener progressListener;

    std::string_view TypeName() const override { return "ResourcesManager"; }
    void Awake() override;
    void OnDestroy() override;

private:
    void ShowFailure(const std::string& key);
    void SetTips(const std::string& key);
    engine::Routine DownloadFiles(std::vector<QZLanguage::Entry> files, QZLanguage* local,
                                  std::unordered_map<std::string, uint64_t> sizes, bool* ok);
    InitFinished retryFinished_;
};
