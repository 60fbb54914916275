#pragma once
// Engine web requests on libcurl's multi interface.
//
// A request is built with one of the factories (Get, Post, Put, ...), configured, then started with
// Send(). It never blocks the caller: all transfers advance in WebRequests::Poll(), which the frame
// loop calls once per frame on the main thread. A request reports completion through IsDone(), so a
// frame routine can wait on it, and optionally through a completion callback run inside Poll().
//
// Schemes: http, https and file://. Redirects are followed (http and https only, at most 32).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Player;

enum class WebRequestResult {
    InProgress = 0,
    Success = 1,
    ConnectionError = 2,
    ProtocolError = 3,        // the server answered with status 400 or above
    DataProcessingError = 4,  // the transfer worked but its data could not be handled
};

// "InProgress", "Success", "ConnectionError", "ProtocolError", "DataProcessingError".
const char* WebRequestResultName(WebRequestResult result);

// Form of a POST: text fields and file parts. Sent url-encoded unless it holds a file part or is
// marked multipart.
class WebForm {
public:
    struct Field {
        std::string name;
        std::string value;        // text, or the bytes of a file part
        std::string fileName;     // file parts only
        std::string contentType;  // file parts only ("application/octet-stream" when empty)
        bool isFile = false;
    };

    WebForm& AddField(std::string name, std::string value);
    WebForm& AddBinaryData(std::string name, std::string bytes, std::string fileName = "file.dat",
                           std::string contentType = "application/octet-stream");
    WebForm& SetMultipart(bool multipart) { multipart_ = multipart; return *this; }

    bool IsMultipart() const;
    const std::vector<Field>& Fields() const { return fields_; }
    // "a=1&b=x%20y" (names and values percent-encoded).
    std::string UrlEncoded() const;

private:
    std::vector<Field> fields_;
    bool multipart_ = false;
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    using Ptr = std::shared_ptr<WebRequest>;
    using Completed = std::function<void(WebRequest&)>;
    // Takes the body of a 2xx response piece by piece instead of data() (`status` is the response's
    // HTTP status, 0 for file://). Returning false ends the transfer with DataProcessingError.
    using BodySink = std::function<bool(long status, std::string_view bytes)>;

    static Ptr Get(std::string url);
    static Ptr Post(std::string url, const WebForm& form);
    // POST of a raw body with the given content type.
    static Ptr Post(std::string url, std::string body, std::string contentType);
    static Ptr Put(std::string url, std::string body, std::string contentType = "application/octet-stream");
    // Any method with an optional raw body ("DELETE", "HEAD", ...).
    static Ptr Create(std::string method, std::string url, std::string body = {}, std::string contentType = {});

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Request headers are sent in the order they were set; setting a name again replaces its value.
    void SetRequestHeader(std::string name, std::string value);
    void SetTimeout(int seconds) { timeoutSeconds_ = seconds; }  // 0: no limit
    // https: trust the certificates in this PEM file instead of the system's (peers are always verified).
    void SetCaFile(std::string path) { caFile_ = std::move(path); }
    // A response body beyond this many bytes ends the transfer with DataProcessingError (0: no limit).
    void SetMaxResponseBytes(uint64_t bytes) { maxResponseBytes_ = bytes; }
    // A transfer that receives nothing for this many seconds fails with ConnectionError (0: never).
    void SetStallTimeout(int seconds) { stallSeconds_ = seconds; }
    // Bodies of successful responses go to the sink (data() then holds only error bodies); the
    // maximum response size applies to what the sink took as well.
    void SetBodySink(BodySink sink) { sink_ = std::move(sink); }
    void SetCompleted(Completed callback) { completed_ = std::move(callback); }

    // Starts the transfer; it advances in WebRequests::Poll(). A second Send does nothing.
    void Send();
    // Stops a transfer in flight; it completes at once with ConnectionError "Request aborted".
    void Abort();

    bool IsDone() const { return done_; }
    bool IsSent() const { return sent_; }
    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    WebRequestResult result() const { return result_; }
    const char* resultName() const { return WebRequestResultName(result_); }
    long responseCode() const { return responseCode_; }
    const std::string& error() const { return error_; }
    // Response body bytes.
    const std::string& data() const { return data_; }
    // Response body as UTF-8 text; invalid sequences become U+FFFD.
    std::string text() const;
    // 0..1; while the length is unknown it stays 0 until the transfer completes.
    float downloadProgress() const;
    uint64_t downloadedBytes() const { return bodyBytes_; }
    // The body's length announced by the response, -1 while unknown.
    int64_t expectedBytes() const { return expectedBytes_ > 0 ? expectedBytes_ : -1; }
    // 0..1 of the request body sent (1 once done, and for requests without a body once sent).
    float uploadProgress() const;
    const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return responseHeaders_; }
    // First response header of that name (case-insensitive), or "".
    std::string GetResponseHeader(std::string_view name) const;

private:
    friend class WebRequests;
    struct Impl;
    WebRequest(std::string method, std::string url);

    void Finish(int curlCode);
    void Complete(WebRequestResult result, std::string error);

    std::string method_;
    std::string url_;
    std::string body_;
    std::string contentType_;
    std::unique_ptr<WebForm> form_;
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    int timeoutSeconds_ = 0;
    uint64_t maxResponseBytes_ = 0;
    int stallSeconds_ = 0;
    BodySink sink_;
    uint64_t bodyBytes_ = 0;
    bool sinkFailed_ = false;
    std::string caFile_;
    int64_t uploadedBytes_ = 0;
    int64_t uploadTotal_ = 0;
    bool tooLarge_ = false;
    Completed completed_;

    bool sent_ = false;
    bool done_ = false;
    WebRequestResult result_ = WebRequestResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string data_;
    int64_t expectedBytes_ = -1;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::unique_ptr<Impl> impl_;
};

// The transfers in flight (main thread only).
class WebRequests {
public:
    // Advances every transfer without blocking and completes the finished ones (their callbacks run
    // here). The frame loop calls it once per frame.
    static void Poll();
    // Waits up to timeoutMs for socket activity of a transfer in flight (headless loops and tests
    // use it instead of sleeping). Returns at once when nothing is in flight.
    static void Wait(int timeoutMs);
    static size_t InFlight();
    // Polls (and waits) until `request` is done or timeoutMs passed; true when done.
    static bool RunUntilDone(const WebRequest& request, int timeoutMs);
    // Aborts every transfer in flight.
    static void AbortAll();
    // Adds Poll to the player's Poll phase; returns the system id.
    static int AttachTo(Player& player);
};

}  // namespace engine
