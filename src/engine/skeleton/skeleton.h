#pragma once
// Skeletal animation: the skeleton model read from a SkeletonData asset's JSON (format in the
// README, "Skeletons"), a Skeleton posed from it (bone world transforms, slots, skins) and an
// AnimationState that plays animations on numbered tracks with mixing and entry events.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace engine::skel {

struct BoneData {
    std::string name;
    int parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    std::string attachment;  // at setup, "" for none
    glm::vec4 color{1, 1, 1, 1};
    bool additive = false;  // blend "additive" (else "normal")
};

// A rectangle of an atlas page in pixels, from the page's bottom left.
struct Region {
    std::string name;
    int page = 0;
    float x = 0, y = 0, width = 0, height = 0;
};

struct Attachment {
    std::string name;
    std::string type = "region";  // "region" or "mesh"
    const Region* region = nullptr;
    glm::vec4 color{1, 1, 1, 1};
    // Region: a quad of width x height centred at (x, y) in bone space, turned by rotation degrees.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    // Mesh: vertices in bone space, uvs (0..1 across the region) and triangles (a fan when none).
    std::vector<glm::vec2> vertices;
    std::vector<glm::vec2> uvs;
    std::vector<int> triangles;
};

class Skin {
public:
    explicit Skin(std::string name = {}) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void SetAttachment(int slot, const std::string& name, Attachment a);
    const Attachment* GetAttachment(int slot, const std::string& name) const;
    // Adds the other skin's attachments (its own win on a clash).
    void AddSkin(const Skin& other);
    size_t size() const { return attachments_.size(); }

private:
    std::string name_;
    std::map<std::pair<int, std::string>, Attachment> attachments_;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct Event {
    float time = 0;
    EventData data;
};

// A key: time, up to two values, and its curve to the next key (linear, stepped, or a cubic Bezier
// with control points (cx1, cy1), (cx2, cy2) in 0..1).
struct Key {
    float time = 0;
    float a = 0, b = 0;
    enum Curve { Linear, Stepped, Bezier } curve = Linear;
    float c[4] = {0, 0, 1, 1};
    std::string name;             // attachment keys
    glm::vec4 color{1, 1, 1, 1};  // colour keys
    std::vector<int> order;       // draw-order keys
};

struct Timeline {
    enum Type { Rotate, Translate, Scale, Attachment, Color, DrawOrder } type = Rotate;
    int target = 0;  // bone or slot index
    std::vector<Key> keys;
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    std::vector<Event> events;  // by time
};

class SkeletonData {
public:
    // Null with `error` naming the problem when the JSON is not a usable skeleton (a bone whose parent
    // is missing or comes later, so no cycle can form; an attachment without its atlas region; keys
    // out of order or not numbers).
    static std::shared_ptr<SkeletonData> Parse(std::string_view json, std::string* error);

    std::string name;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Region>> regions;
    std::vector<std::string> pages;  // atlas page texture names, by region page index
    float pixelsPerUnit = 100;       // skeleton units per world unit when drawn in the world
    std::vector<Skin> skins;
    std::vector<EventData> events;
    std::vector<Animation> animations;

    int FindBone(std::string_view n) const;
    int FindSlot(std::string_view n) const;
    const Skin* FindSkin(std::string_view n) const;
    const Animation* FindAnimation(std::string_view n) const;
    const Region* FindRegion(std::string_view n) const;

    // Skeletons using this data (user counting: the asset may be unloaded at 0).
    int users() const { return users_; }
    void AddUser() { ++users_; }
    void RemoveUser() { --users_; }

private:
    int users_ = 0;
};

struct Bone {
    const BoneData* data = nullptr;
    int parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;  // local pose
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;  // world transform
    glm::vec2 LocalToWorld(glm::vec2 p) const { return {a * p.x + b * p.y + worldX, c * p.x + d * p.y + worldY}; }
};

struct Slot {
    const SlotData* data = nullptr;
    int bone = 0;
    const Attachment* attachment = nullptr;
    glm::vec4 color{1, 1, 1, 1};
};

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<SkeletonData> data);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const std::shared_ptr<SkeletonData>& data() const { return data_; }
    std::vector<Bone>& bones() { return bones_; }
    std::vector<Slot>& slots() { return slots_; }
    const std::vector<int>& drawOrder() const { return drawOrder_; }
    std::vector<int>& drawOrder() { return drawOrder_; }

    Bone* FindBone(std::string_view name);
    Slot* FindSlot(std::string_view name);
    // False (and the skin unchanged) when no skin has that name.
    bool SetSkin(std::string_view name);
    void SetSkin(std::shared_ptr<const Skin> skin);
    const Skin* skin() const { return skin_.get(); }
    // The slot's attachment by name: the skin's, else the default skin's.
    const Attachment* GetAttachment(int slot, const std::string& name) const;
    bool SetAttachment(std::string_view slot, const std::string& name);

    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void UpdateWorldTransform();

    bool flipX = false, flipY = false;
    float x = 0, y = 0;
    glm::vec4 color{1, 1, 1, 1};  // multiplies every slot's colour when drawn

private:
    std::shared_ptr<SkeletonData> data_;
    std::vector<Bone> bones_;
    std::vector<Slot> slots_;
    std::vector<int> drawOrder_;
    std::shared_ptr<const Skin> skin_;
};

class AnimationState;

struct TrackEntry : std::enable_shared_from_this<TrackEntry> {
    enum class EventType { Start, Interrupt, End, Complete, Event };
    using Listener = std::function<void(TrackEntry&, EventType, const Event*)>;

    const Animation* animation = nullptr;  // null: the empty animation
    int trackIndex = 0;
    bool loop = false;
    float delay = 0;
    float trackTime = 0;   // seconds since it started (scaled)
    float timeScale = 1;
    float mixDuration = 0, mixTime = 0;
    float alpha = 1;
    std::shared_ptr<TrackEntry> mixingFrom;
    std::shared_ptr<TrackEntry> next;
    Listener listener;

    std::string animationName() const { return animation ? animation->name : "<empty>"; }
    float animationTime() const;
    bool started = false;
    bool ended = false;
    float lastTime = -1;
};

class AnimationState {
public:
    using Listener = TrackEntry::Listener;
    explicit AnimationState(std::shared_ptr<SkeletonData> data) : data_(std::move(data)) {}

    // Null (and a logged error naming the animation) when the data has no such animation.
    TrackEntry* SetAnimation(int track, std::string_view name, bool loop);
    TrackEntry* AddAnimation(int track, std::string_view name, bool loop, float delay);
    TrackEntry* SetEmptyAnimation(int track, float mixDuration);
    TrackEntry* AddEmptyAnimation(int track, float mixDuration, float delay);
    void ClearTrack(int track);
    void ClearTracks();
    TrackEntry* GetCurrent(int track) const;
    bool HasTracks() const;

    void SetMix(std::string_view from, std::string_view to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
    float defaultMix = 0;
    float timeScale = 1;

    // Moves every track by delta seconds, firing the events due; then Apply poses the skeleton.
    void Update(float delta);
    void Apply(Skeleton& skeleton);

    // Called for every entry's events after its own listener. Returns an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    TrackEntry* SetEntry(int track, std::shared_ptr<TrackEntry> entry);
    std::shared_ptr<TrackEntry> NewEntry(int track, const Animation* animation, bool loop, const TrackEntry* last);
    void Fire(TrackEntry& entry, TrackEntry::EventType type, const Event* event = nullptr);
    void ApplyEntry(Skeleton& skeleton, TrackEntry& entry, float alpha);

    std::shared_ptr<SkeletonData> data_;
    std::vector<std::shared_ptr<TrackEntry>> tracks_;
    std::map<std::pair<std::string, std::string>, float> mixes_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace engine::skel
