#pragma once
// ResourceDownloader: fetches the changed resource files of an update, at most five requests in
// flight and one new request per frame, verifies each against its MD5, and records each success in
// the local version file at once, so an interrupted update resumes where it stopped.
//
// Files never appear half-written: a file is streamed to "<name>.part" beside its target with its
// MD5 computed as it arrives, and renamed over the target only when the MD5 matches; the local
// version file is replaced atomically. The disk work of a verified file (flushing it to the device,
// the rename, the version file's rewrite) runs on a worker thread in order, so the frame never
// waits for the disk and the other transfers go on meanwhile; a file counts as downloaded (and is
// recorded in the version file) once it is in place, and the run is finished only when every
// file and the version file are written. A ".part" left by an earlier attempt is continued with a
// range request when the server honours it (206), else started over; the whole file's MD5 decides
// either way. A whole file is never held in memory.
//
// Names come from the server's version file: an absolute name, one with "..", a backslash, a drive
// letter or an empty segment is refused (the entry fails, nothing is written). A failed request, an
// MD5 mismatch, a body over the expected size (the size file's value, with a margin) or a failed
// write counts the entry as failed and sets the error flag; nothing is retried within a run.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/net/web_request.h"
#include "localization/qz_language.h"

class ResourceDownloader : public engine::Behaviour {
public:
    using Entry = QZLanguage::Entry;  // (name, md5)

    static constexpr int32_t maxRequestCount = 5;
    // A transfer that receives nothing for this long fails.
    static constexpr int kStallSeconds = 30;

    static inline ResourceDownloader* m_Instance = nullptr;

    std::vector<Entry>* m_webFileNames = nullptr;  // the caller's list, emptied from the front
    std::map<engine::WebRequest*, Entry> m_webRequests;
    std::vector<Entry> m_webFinisheds;
    std::vector<Entry> m_webFaileds;
    bool m_downloadError = true;
    QZLanguage* localResourceConfigs = nullptr;

    static ResourceDownloader* GetInstance();
    static void RegisterType();  // with the engine's type registry

    // Makes `fileNames` the queue and resets the run; the downloads run in Update.
    engine::Routine UpdateResources(std::vector<Entry>& fileNames, QZLanguage* configs);
    // Sizes from the size file, by name: a body beyond its size (with a margin) fails.
    void SetExpectedSizes(std::unordered_map<std::string, uint64_t> sizes) { sizes_ = std::move(sizes); }

    // Aborts the requests in flight and forgets the caller's lists (a part file stays for a resume).
    void Cancel();

    bool GetDownloadIsFinished() const;
    bool GetDownloadIsError() const { return m_downloadError; }
    const std::vector<Entry>& GetDownloads() const { return m_webFinisheds; }
    const std::map<engine::WebRequest*, Entry>& GetRequests() const { return m_webRequests; }
    // Entries received and verified whose files the worker is putting in place (neither in flight
    // nor downloaded yet; a progress display counts them as received).
    std::vector<Entry> GetCommitting() const;
    // Bytes received so far by the request in flight for `request` (progress display).
    uint64_t ReceivedBytes(const engine::WebRequest* request) const;

    // Replaces the file with `text` as UTF-8 with a byte-order mark, atomically.
    static bool WriteToFile(const std::string& path, const std::string& text);
    // Whether a version-file name may become a path under the download folder.
    static bool IsSafeName(std::string_view name);

    std::string_view TypeName() const override { return "ResourceDownloader"; }
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Transfer;
    class Committer;
    void StartNext();
    void Finish(engine::WebRequest& request, Transfer& transfer);
    void Fail(const Entry& entry);
    void RecordSuccesses();
    void CollectCommits();
    void DropCommits();  // waits for the worker and forgets what it did (a run abandoned)

    std::unordered_map<engine::WebRequest*, std::shared_ptr<Transfer>> transfers_;
    std::vector<engine::WebRequest*> order_;  // in flight, in the order they started
    std::unordered_map<std::string, uint64_t> sizes_;
    std::shared_ptr<Committer> committer_;             // started with the first verified file
    std::unordered_map<uint64_t, Entry> committing_;  // verified files the worker is putting in place
    uint64_t nextCommit_ = 1;
};
