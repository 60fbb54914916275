#pragma once
// Audio clips loaded at run time from a URL (file://, http, https): a WAV or an OGG Vorbis file.
// Nothing blocks the frame: the bytes come through a WebRequest, the decoding runs on a worker
// thread, and the finished clip is taken on the main thread by AudioClipRequest::PollAll (the audio
// module runs it every frame, in the Poll phase). Files up to SetSynchronousDecodeLimit bytes
// (default 256 KiB) are decoded at once in the poll that sees the transfer end; larger ones on the
// worker, handed back in a later frame. A routine can co_await the request. The clip is
// named after the URL's file name without its ending. A transfer that fails, or bytes that are no
// WAV or OGG, end the request with no clip and error() saying why (logged as an error naming the
// URL); nothing is half-loaded.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "engine/assets/audio_clip.h"
#include "engine/net/web_request.h"

namespace engine {

class Player;

class AudioClipRequest {
public:
    using Completed = std::function<void(AudioClipRequest&)>;
    static std::shared_ptr<AudioClipRequest> Load(std::string url);

    bool IsDone() const { return done_; }
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    const std::string& error() const { return error_; }
    const std::string& url() const { return url_; }
    // Runs on the main thread when the request is done (at once when it already is).
    void OnCompleted(Completed callback);

    static void SetSynchronousDecodeLimit(size_t bytes);
    static void PollAll();
    static int pending();
    static int AttachTo(Player& player);

private:
    struct Decoded {
        std::shared_ptr<AudioClip> clip;
        std::string error;
    };
    void Poll();
    void Finish(std::shared_ptr<AudioClip> clip, std::string error);
    std::string url_;
    WebRequest::Ptr request_;
    std::future<Decoded> decoding_;
    bool done_ = false;
    std::shared_ptr<AudioClip> clip_;
    std::string error_;
    std::vector<Completed> completed_;
};

}  // namespace engine
