#pragma once
// QZHttpRequest: the scripts' HTTP requests over the engine's web requests. Each operation returns a
// frame routine that the caller starts on the instance (StartRoutine); its callback runs on the main
// thread when the transfer has ended. Success means the facility reports Success (status below 400).
//
//   RequestHttpTxt      GET                  success: cb(text); failure: logged only
//   RequestHttpTexture  GET unless filePath exists (then cb(bytes) at once, before the call returns);
//                       success: the bytes are written to filePath, cb(bytes); failure: logged only
//   HttpPostUpload      POST fields + files  cb(true, text) / cb(false, "")
//   HttpPostDownload    POST fields          one transfer per target file: every waiting callback gets
//                                            (true, text, bytes) / (false, "", "")
//   HttpGet             GET with headers     cb(true, text) / cb(false, text of the failed response)
//   HttpPost            POST fields + parts  cb(true, text) / cb(false, ""); a non-empty body goes to
//                                            writePath when one is given
//   HttpPostString      POST form-escaped    cb(true, text) / cb(false, "")
//   HttpPostBytes       PUT raw body         cb(true, text) / cb(false, "")
//
// Files are written atomically: a failed or killed write never leaves a half file under the target
// name; a write that fails reports failure to the callbacks (and ends the download's waiting list).
// Header names or values holding CR, LF or NUL are skipped with a log line. URLs are logged without
// their query (it may carry tokens). A transfer that receives nothing for m_StallSeconds (default
// kStallSeconds) fails like any other failure.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/net/web_request.h"

class QZHttpRequest : public engine::Behaviour {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;  // in order
    using TextCallback = std::function<void(const std::string& text)>;
    using ResultCallback = std::function<void(bool ok, const std::string& text)>;
    using DownloadCallback = std::function<void(bool ok, const std::string& text, const std::string& bytes)>;
    using Finished = std::function<void(engine::WebRequest& request)>;

    static constexpr int kStallSeconds = 60;
    static inline int m_StallSeconds = kStallSeconds;  // for requests started afterwards

    static inline QZHttpRequest* m_Instance = nullptr;
    std::map<std::string, std::vector<DownloadCallback>> m_PendingList;

    static QZHttpRequest* GetInstance();
    static void RegisterType();

    // The form-escaped body of HttpPostString: spaces as "%20", bytes below 32, above 126 or in the
    // form-escape set as "%" and two lowercase hex digits.
    static std::string EscapeFormBody(std::string_view body);
    // The URL as logged: without its query and fragment.
    static std::string LoggedUrl(std::string_view url);

    // Base routines.
    engine::Routine GET(std::string url, Pairs headers, Finished onfinished);
    engine::Routine POST(std::string url, Pairs fields, Pairs bytes, Pairs headers, Finished onfinished);
    engine::Routine POSTString(std::string url, std::string postBody, Pairs headers, Finished onfinished);
    engine::Routine POSTBytes(std::string url, std::string postBody, Pairs headers, Finished onfinished);

    // Request operations.
    engine::Routine RequestHttpTxt(std::string url, TextCallback callback);
    engine::Routine RequestHttpTexture(std::string url, std::string filePath, TextCallback callback);
    engine::Routine HttpPostUpload(std::string url, Pairs fields, Pairs paths, ResultCallback callback);
    engine::Routine HttpPostDownload(std::string url, Pairs fields, std::string filePath, DownloadCallback callback);
    engine::Routine HttpGet(std::string url, Pairs headers, ResultCallback callback);
    engine::Routine HttpPost(std::string url, Pairs fields, Pairs bytes, Pairs headers, std::string writePath,
                             ResultCallback callback);
    engine::Routine HttpPostString(std::string url, std::string postBody, Pairs headers, ResultCallback callback);
    engine::Routine HttpPostBytes(std::string url, std::string postBody, Pairs headers, ResultCallback callback);

    std::string_view TypeName() const override { return "QZHttpRequest"; }
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine Run(engine::WebRequest::Ptr request, Pairs headers, Finished onfinished);
    static void LogFinished(const engine::WebRequest& request);
    static bool WriteFile(const std::string& path, const std::string& bytes);
};
