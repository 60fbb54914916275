/*
 * Drives audio clip loads from the main thread. Load starts a web request and puts the object in a
 * shared list; PollAll then moves each entry from transfer to decoding to done. Small files are
 * decoded inside the poll, larger ones through a future that a later poll collects. Either way
 * Finish stores the outcome, runs the callbacks, and PollAll drops the entry.
 */
#include "engine/audio/audio_clip_request.h"

#include <SDL2/SDL_thread.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/assets/asset_kinds.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"

namespace engine {
namespace {

// The list owns its requests, so a load goes on even if the caller drops the pointer it was given.
std::vector<std::shared_ptr<AudioClipRequest>>& Requests() {
    static std::vector<std::shared_ptr<AudioClipRequest>> list;
    return list;
}

size_t gSyncLimit = 256 * 1024;

// "file:///x/voice.ogg?v=2" -> "voice"
std::string ClipName(const std::string& url) {
    // The query is cut off first, since it may itself contain slashes or dots that would confuse
    // the file name.
    std::string path = url.substr(0, url.find_first_of("?#"));
    return AssetShortName(path);
}

}  // namespace

std::shared_ptr<AudioClipRequest> AudioClipRequest::Load(std::string url) {
    // The constructor is private, which rules out std::make_shared.
    auto r = std::shared_ptr<AudioClipRequest>(new AudioClipRequest());
    r->url_ = std::move(url);
    r->request_ = WebRequest::Get(r->url_);
    r->request_->Send();
    Requests().push_back(r);
    return r;
}

void AudioClipRequest::OnCompleted(Completed callback) {
    if (!callback) return;
    if (done_) callback(*this);
    else completed_.push_back(std::move(callback));
}

// Takes the error by value because it may come from request_, which is released here. done_ is set
// before the callbacks run, so an OnCompleted made inside one fires at once instead of joining a
// list already moved away.
void AudioClipRequest::Finish(std::shared_ptr<AudioClip> clip, std::string error) {
    clip_ = std::move(clip);
    error_ = std::move(error);
    if (!clip_) Log::Error("audio clip " + url_ + ": " + error_);
    done_ = true;
    request_.reset();
    auto callbacks = std::move(completed_);
    for (auto& cb : callbacks) {
        // One callback's exception is logged and the rest still run.
        try {
            cb(*this);
        } catch (const std::exception& e) {
            Log::Exception("audio clip " + url_ + " callback: " + e.what());
        }
    }
}

void AudioClipRequest::Poll() {
    if (done_) return;
    if (request_ && !decoding_.valid()) {
        if (!request_->IsDone()) return;
        if (request_->result() != WebRequestResult::Success) {
            Finish(nullptr, request_->error().empty() ? WebRequestResultName(request_->result()) : request_->error());
            return;
        }
        // The limit is read when the transfer ends, so a change also affects loads under way. At
        // the default, 262144 bytes decode here and 262145 go to the worker.
        if (request_->data().size() <= gSyncLimit) {
            std::string error;
            auto clip = AudioClip::Decode(ClipName(url_), request_->data(), &error);
            Finish(std::move(clip), std::move(error));
            return;
        }
        // The decoder works on its own copy of the bytes; nothing else is shared with the thread.
        decoding_ = std::async(std::launch::async, [name = ClipName(url_), bytes = std::string(request_->data())] {
            Decoded d;
            d.clip = AudioClip::Decode(name, bytes, &d.error);
            SDL_TLSCleanup();  // the decoder's SDL calls leave per-thread data on this thread
            return d;
        });
        return;
    }
    // A zero wait only asks whether the worker is done. get() empties the future, so the result is
    // taken once.
    if (decoding_.valid() && decoding_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        Decoded d = decoding_.get();
        Finish(std::move(d.clip), std::move(d.error));
    }
}

void AudioClipRequest::PollAll() {
    // Callbacks may start new loads: poll a copy, then drop the finished ones.
    auto list = Requests();
    for (auto& r : list) r->Poll();
    auto& all = Requests();
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto& r) { return r->IsDone(); }), all.end());
}

void AudioClipRequest::SetSynchronousDecodeLimit(size_t bytes) { gSyncLimit = bytes; }

// A request still counts while its own callbacks run, because PollAll erases it only afterwards.
int AudioClipRequest::pending() { return int(Requests().size()); }

int AudioClipRequest::AttachTo(Player& player) { return player.AddSystem(FramePhase::Poll, &PollAll, "audio clip loads"); }

}  // namespace engine
