/*
 * Turns a skeleton's JSON text into shared data, poses a skeleton instance from it and plays
 * animations over that pose. Parse resolves names to indices and region pointers, so playback
 * addresses bones and slots by index. AnimationState keeps a list of tracks: Update moves their
 * time on and fires events, and Apply writes the result into a Skeleton's local values. Call
 * Update, Apply and UpdateWorldTransform in that order, since Apply leaves the world matrices as
 * they were. The state and the skeleton must come from the same data, or the indices would not
 * match.
 */
#include "engine/skeleton/skeleton.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"

namespace engine::skel {

using json = nlohmann::json;

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// Thrown by the readers below and caught in Parse together with the JSON library's own exceptions,
// so both kinds end up as the error text.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A missing key or null gives def, while another type is an error. A value that is not an object
// has no keys, so it also gives def.
float Num(const json& j, const char* key, float def) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return def;
    if (!it->is_number()) throw ParseError(std::string("\"") + key + "\" is not a number");
    return it->get<float>();
}
// More lenient than Num: a value of the wrong type reads as empty, the same as a missing key.
// Callers that need a name test for empty.
std::string Str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
const json& Arr(const json& j, const char* key) {
    // Static, because the function returns a reference that the caller's loop goes on using after
    // the call. A key that is present but null is an error here, unlike in Num.
    static const json empty = json::array();
    auto it = j.find(key);
    if (it == j.end()) return empty;
    if (!it->is_array()) throw ParseError(std::string("\"") + key + "\" is not a list");
    return *it;
}
glm::vec4 Color(const json& j, const char* key) {
    auto it = j.find(key);
    // Anything but a list of four gives opaque white, which leaves a tint unchanged; a single
    // component that is not a number becomes 1.
    if (it == j.end() || !it->is_array() || it->size() != 4) return {1, 1, 1, 1};
    glm::vec4 c;
    for (int i = 0; i < 4; ++i) c[i] = (*it)[i].is_number() ? (*it)[i].get<float>() : 1.0f;
    return c;
}

// Reads how the key leads to the next one. A missing or unknown curve keeps the Key's default. The
// four numbers are two control points, x and y of the first and then of the second.
void ReadCurve(const json& k, Key& key) {
    auto it = k.find("curve");
    if (it == k.end()) return;
    if (it->is_string() && *it == "stepped") key.curve = Key::Stepped;
    else if (it->is_array() && it->size() == 4) {
        key.curve = Key::Bezier;
        for (int i = 0; i < 4; ++i) key.c[i] = (*it)[i].is_number() ? (*it)[i].get<float>() : 0.0f;
    }
}

// Easing along a cubic from (0,0) to (1,1), with c holding its two inner control points. Bisection
// needs x(t) to rise, which holds while c[0] and c[2] lie in 0 to 1. With c = {0.25, 0, 0.25, 0}
// and x = 0.3125 the search settles at t = 0.5, and the result is y = 0.125, a slow start.
float BezierY(const float c[4], float x) {
    // Solves x(t) = x by bisection, then returns y(t).
    auto at = [](float p1, float p2, float t) {
        float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    float lo = 0, hi = 1, t = x;
    // Thirty halvings narrow the interval to about one part in a billion, finer than a float can
    // tell apart near 1.
    for (int i = 0; i < 30; ++i) {
        t = (lo + hi) / 2;
        if (at(c[0], c[2], t) < x) lo = t;
        else hi = t;
    }
    return at(c[1], c[3], t);
}

// The index of the last key at or before time (-1 before the first).
int KeyAt(const std::vector<Key>& keys, float time) {
    // The keys must be sorted by time, which Parse enforces. Of keys with equal times the last one
    // wins: for times 0, 1, 1, 2 and time 1 the search gives 3, so the result is 2.
    int i = int(std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; }) -
                keys.begin());
    return i - 1;
}

// Values between key i and i+1 at `time`.
void Sample(const std::vector<Key>& keys, float time, float& a, float& b) {
    // The list must not be empty. Times before the first key hold its value and times past the
    // last hold that one's.
    int i = KeyAt(keys, time);
    if (i < 0) i = 0;
    const Key& k = keys[size_t(i)];
    if (size_t(i) + 1 >= keys.size() || k.curve == Key::Stepped || time <= k.time) {
        a = k.a;
        b = k.b;
        return;
    }
    const Key& n = keys[size_t(i) + 1];
    // The divisor cannot be zero: k is the last key at or before time, so n is later than time,
    // and time is later than k here. A value of 10 at time 1 and 20 at time 3 gives f = 0.5 and 15
    // at time 2.
    float f = (time - k.time) / (n.time - k.time);
    if (k.curve == Key::Bezier) f = BezierY(k.c, f);
    a = k.a + (n.a - k.a) * f;
    b = k.b + (n.b - k.b) * f;
}

}  // namespace

// Entries are keyed by slot and name together, so the same name can stand for different
// attachments in two slots. Setting an existing pair replaces it.
void Skin::SetAttachment(int slot, const std::string& name, Attachment a) { attachments_[{slot, name}] = std::move(a); }

const Attachment* Skin::GetAttachment(int slot, const std::string& name) const {
    auto it = attachments_.find({slot, name});
    return it == attachments_.end() ? nullptr : &it->second;
}

// Entries already present win, so when several skins are combined the one added first decides. The
// copies still point at regions owned by the SkeletonData they came from, which must outlive them.
void Skin::AddSkin(const Skin& other) {
    for (const auto& [key, a] : other.attachments_) attachments_.try_emplace(key, a);
}

// Sections are read in dependency order: bones, slots, atlas, skins, events, animations. Each name
// is looked up in what was read before it, so moving a section up would make its references fail.
// The result is null with *error set on the first problem, and the partly filled data is dropped.
std::shared_ptr<SkeletonData> SkeletonData::Parse(std::string_view text, std::string* error) {
    auto d = std::make_shared<SkeletonData>();
    try {
        json j = json::parse(text);
        if (!j.is_object()) throw ParseError("not a JSON object");
        d->pixelsPerUnit = Num(j, "pixelsPerUnit", 100);
        // Zero, negative and infinite values are refused, which keeps the number usable as a
        // divisor.
        if (!std::isfinite(d->pixelsPerUnit) || d->pixelsPerUnit <= 0)
            throw ParseError("\"pixelsPerUnit\" is not a positive number");
        for (const json& b : Arr(j, "bones")) {
            BoneData bd;
            bd.name = Str(b, "name");
            if (bd.name.empty()) throw ParseError("a bone without a name");
            if (d->FindBone(bd.name) >= 0) throw ParseError("bone \"" + bd.name + "\" defined twice");
            if (std::string p = Str(b, "parent"); !p.empty()) {
                // The bone itself is added only at the end of the loop, so naming itself as parent
                // fails too. A parent's index is therefore lower than its child's, which
                // UpdateWorldTransform relies on.
                bd.parent = d->FindBone(p);  // parents come first: no cycle can form
                if (bd.parent < 0) throw ParseError("bone \"" + bd.name + "\": parent \"" + p + "\" not found before it");
            }
            bd.x = Num(b, "x", 0);
            bd.y = Num(b, "y", 0);
            bd.rotation = Num(b, "rotation", 0);
            bd.scaleX = Num(b, "scaleX", 1);
            bd.scaleY = Num(b, "scaleY", 1);
            d->bones.push_back(std::move(bd));
        }
        for (const json& s : Arr(j, "slots")) {
            SlotData sd;
            sd.name = Str(s, "name");
            std::string bone = Str(s, "bone");
            sd.bone = d->FindBone(bone);
            // Bones cannot have an empty name, so a slot that leaves out its bone fails here as
            // well.
            if (sd.bone < 0) throw ParseError("slot \"" + sd.name + "\": bone \"" + bone + "\" not found");
            sd.attachment = Str(s, "attachment");
            sd.color = Color(s, "color");
            const std::string blend = Str(s, "blend");
            if (!blend.empty() && blend != "normal" && blend != "additive")
                throw ParseError("slot \"" + sd.name + "\": blend \"" + blend + "\" is not normal or additive");
            sd.additive = blend == "additive";
            d->slots.push_back(std::move(sd));
        }
        if (auto it = j.find("atlas"); it != j.end() && it->is_object()) {
            // An entry that is not a string still takes a place as an empty name, so the page
            // numbers used by the regions do not shift.
            for (const json& p : Arr(*it, "pages")) d->pages.push_back(p.is_string() ? p.get<std::string>() : "");
            // A lone "texture" stands for a list of one page and is ignored when "pages" has
            // entries.
            if (std::string t = Str(*it, "texture"); !t.empty() && d->pages.empty()) d->pages.push_back(t);
            for (const json& r : Arr(*it, "regions")) {
                // Attachments keep raw pointers to regions. Allocating each one separately keeps
                // its address fixed while the vector grows.
                auto region = std::make_unique<Region>();
                region->name = Str(r, "name");
                region->page = int(Num(r, "page", 0));
                region->x = Num(r, "x", 0);
                region->y = Num(r, "y", 0);
                region->width = Num(r, "width", 0);
                region->height = Num(r, "height", 0);
                d->regions.push_back(std::move(region));
            }
        }
        for (const json& s : Arr(j, "skins")) {
            Skin skin(Str(s, "name"));
            for (const json& a : Arr(s, "attachments")) {
                Attachment att;
                att.name = Str(a, "name");
                std::string slot = Str(a, "slot");
                int si = d->FindSlot(slot);
                if (si < 0) throw ParseError("skin \"" + skin.name() + "\": slot \"" + slot + "\" not found");
                // The defaults allow a short form: an attachment with only a slot and a name is a
                // region attachment showing the atlas region of that same name.
                att.type = Str(a, "type").empty() ? "region" : Str(a, "type");
                std::string region = Str(a, "region").empty() ? att.name : Str(a, "region");
                att.region = d->FindRegion(region);
                if (att.region == nullptr)
                    throw ParseError("attachment \"" + att.name + "\": atlas region \"" + region + "\" not found");
                att.color = Color(a, "color");
                att.x = Num(a, "x", 0);
                att.y = Num(a, "y", 0);
                att.rotation = Num(a, "rotation", 0);
                att.scaleX = Num(a, "scaleX", 1);
                att.scaleY = Num(a, "scaleY", 1);
                // The size falls back to the region's, so a 64 by 32 region is shown at that size
                // unless the attachment sets its own. The region must therefore be resolved first.
                att.width = Num(a, "width", att.region->width);
                att.height = Num(a, "height", att.region->height);
                auto points = [&](const char* key, std::vector<glm::vec2>& out) {
                    for (const json& v : Arr(a, key))
                        if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
                            out.push_back({v[0].get<float>(), v[1].get<float>()});
                };
                points("vertices", att.vertices);
                points("uvs", att.uvs);
                // An entry that is not an integer is stored as -1, which keeps the others at their
                // positions in the list.
                for (const json& t : Arr(a, "triangles"))
                    att.triangles.push_back(t.is_number_integer() ? t.get<int>() : -1);
                // The name is copied because att is moved in the same call, and a reference into
                // att could be read after its string was taken.
                std::string key = att.name;
                skin.SetAttachment(si, key, std::move(att));
            }
            d->skins.push_back(std::move(skin));
        }
        // These are the definitions with their default values; an animation's event refers to one
        // by name and may override the numbers and the text.
        for (const json& e : Arr(j, "events"))
            d->events.push_back({Str(e, "name"), int(Num(e, "int", 0)), Num(e, "float", 0), Str(e, "string")});
        for (const json& a : Arr(j, "animations")) {
            Animation anim;
            anim.name = Str(a, "name");
            // Collects the latest key or event time over the whole animation, which becomes the
            // duration when the file gives none.
            float end = 0;
            // Shared by all the timelines: it reads time and curve, and read fills in the values
            // of that kind. Times must be finite and may repeat but not go back, since KeyAt
            // searches by bisection. A timeline without keys is dropped, so the sampling code can
            // rely on a first key.
            auto keys = [&](const json& list, Timeline& t, auto read) {
                float last = -1;
                for (const json& k : list) {
                    Key key;
                    key.time = Num(k, "time", 0);
                    if (!std::isfinite(key.time) || key.time < last)
                        throw ParseError("animation \"" + anim.name + "\": keys out of order");
                    last = key.time;
                    end = std::max(end, key.time);
                    ReadCurve(k, key);
                    read(k, key);
                    t.keys.push_back(std::move(key));
                }
                if (!t.keys.empty()) anim.timelines.push_back(std::move(t));
            };
            for (const json& b : Arr(a, "bones")) {
                std::string bone = Str(b, "bone");
                int bi = d->FindBone(bone);
                if (bi < 0) throw ParseError("animation \"" + anim.name + "\": bone \"" + bone + "\" not found");
                // One entry in the file can yield up to three timelines for the bone, one for each
                // property that has keys.
                Timeline r{Timeline::Rotate, bi, {}}, t{Timeline::Translate, bi, {}}, s{Timeline::Scale, bi, {}};
                // Rotation and translation keys are offsets from the setup pose, so a missing
                // value reads as 0. Scale keys are factors on it, so there the default is 1.
                keys(Arr(b, "rotate"), r, [](const json& k, Key& key) { key.a = Num(k, "value", 0); });
                keys(Arr(b, "translate"), t, [](const json& k, Key& key) {
                    key.a = Num(k, "x", 0);
                    key.b = Num(k, "y", 0);
                });
                keys(Arr(b, "scale"), s, [](const json& k, Key& key) {
                    key.a = Num(k, "x", 1);
                    key.b = Num(k, "y", 1);
                });
            }
            for (const json& s : Arr(a, "slots")) {
                std::string slot = Str(s, "slot");
                int si = d->FindSlot(slot);
                if (si < 0) throw ParseError("animation \"" + anim.name + "\": slot \"" + slot + "\" not found");
                Timeline at{Timeline::Attachment, si, {}}, co{Timeline::Color, si, {}};
                // An empty or missing name is a valid key: it clears the slot, because
                // GetAttachment gives null for it.
                keys(Arr(s, "attachment"), at, [](const json& k, Key& key) { key.name = Str(k, "name"); });
                keys(Arr(s, "color"), co, [](const json& k, Key& key) { key.color = Color(k, "color"); });
            }
            // A draw order concerns the skeleton as a whole, so the target index 0 is a filler
            // that ApplyEntry does not read.
            Timeline order{Timeline::DrawOrder, 0, {}};
            keys(Arr(a, "drawOrder"), order, [&](const json& k, Key& key) {
                for (const json& n : Arr(k, "order")) {
                    int si = n.is_string() ? d->FindSlot(n.get<std::string>()) : -1;
                    if (si < 0) throw ParseError("animation \"" + anim.name + "\": draw order names a missing slot");
                    key.order.push_back(si);
                }
                // ApplyEntry replaces the whole draw order with the key's list, so a list of
                // another length would no longer match the slots.
                if (key.order.size() != d->slots.size())
                    throw ParseError("animation \"" + anim.name + "\": draw order must list every slot");
            });
            float lastEvent = -1;
            for (const json& e : Arr(a, "events")) {
                Event ev;
                ev.time = Num(e, "time", 0);
                if (ev.time < lastEvent) throw ParseError("animation \"" + anim.name + "\": events out of order");
                lastEvent = ev.time;
                end = std::max(end, ev.time);
                std::string name = Str(e, "name");
                auto def = std::find_if(d->events.begin(), d->events.end(), [&](const EventData& x) { return x.name == name; });
                if (def == d->events.end()) throw ParseError("animation \"" + anim.name + "\": event \"" + name + "\" not defined");
                // Starts from the definition's values and then overrides what this occurrence
                // sets. A definition with int 3 and an occurrence without "int" gives 3.
                ev.data = *def;
                ev.data.intValue = int(Num(e, "int", float(def->intValue)));
                ev.data.floatValue = Num(e, "float", def->floatValue);
                // Tested by presence and not by content, so an occurrence can override the default
                // text with an empty one.
                if (e.contains("string")) ev.data.stringValue = Str(e, "string");
                anim.events.push_back(std::move(ev));
            }
            // An explicit duration takes precedence over the last key's time, for example to hold
            // the final pose: keys ending at 1.5 with a duration of 2 hold for half a second.
            anim.duration = Num(a, "duration", end);
            // Written as a negated comparison so that NaN, which fails each ordered comparison, is
            // refused along with negative values.
            if (!(anim.duration >= 0)) throw ParseError("animation \"" + anim.name + "\": bad duration");
            d->animations.push_back(std::move(anim));
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    return d;
}

// A linear search that returns the first match, or -1, which is also the parent value of a root
// bone. Playback uses stored indices instead of repeating this lookup.
int SkeletonData::FindBone(std::string_view n) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == n) return int(i);
    return -1;
}
int SkeletonData::FindSlot(std::string_view n) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == n) return int(i);
    return -1;
}
// The pointer goes into the skins vector, so it stays valid only while that vector is not changed
// and the data is alive. Animation pointers from FindAnimation follow the same rule.
const Skin* SkeletonData::FindSkin(std::string_view n) const {
    for (const Skin& s : skins)
        if (s.name() == n) return &s;
    return nullptr;
}
const Animation* SkeletonData::FindAnimation(std::string_view n) const {
    for (const Animation& a : animations)
        if (a.name == n) return &a;
    return nullptr;
}
const Region* SkeletonData::FindRegion(std::string_view n) const {
    for (const auto& r : regions)
        if (r->name == n) return r.get();
    return nullptr;
}

// ---- Skeleton

Skeleton::Skeleton(std::shared_ptr<SkeletonData> data) : data_(std::move(data)) {
    // Paired with RemoveUser in the destructor, so the data can count the skeletons that use it.
    data_->AddUser();
    bones_.resize(data_->bones.size());
    for (size_t i = 0; i < bones_.size(); ++i) {
        // The instance points into the shared data, which data_ keeps alive. The bones and slots
        // of the data must not be added to or removed from while a skeleton uses them.
        bones_[i].data = &data_->bones[i];
        bones_[i].parent = data_->bones[i].parent;
    }
    slots_.resize(data_->slots.size());
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].data = &data_->slots[i];
        slots_[i].bone = data_->slots[i].bone;
    }
    // Local values must be in place before the world matrices are computed from them, so a new
    // skeleton is usable before its first Update.
    SetToSetupPose();
    UpdateWorldTransform();
}

Skeleton::~Skeleton() { data_->RemoveUser(); }

Bone* Skeleton::FindBone(std::string_view name) {
    int i = data_->FindBone(name);
    return i < 0 ? nullptr : &bones_[size_t(i)];
}
Slot* Skeleton::FindSlot(std::string_view name) {
    int i = data_->FindSlot(name);
    return i < 0 ? nullptr : &slots_[size_t(i)];
}

bool Skeleton::SetSkin(std::string_view name) {
    const Skin* s = data_->FindSkin(name);
    if (s == nullptr) return false;
    // Shares ownership of the whole data while pointing at the skin inside it, so no separate copy
    // of the skin is needed. An unknown name returns earlier and leaves the current skin.
    SetSkin(std::shared_ptr<const Skin>(data_, s));
    return true;
}

void Skeleton::SetSkin(std::shared_ptr<const Skin> skin) {
    skin_ = std::move(skin);
    // Slots hold raw pointers into the previous skin, which may just have been freed, so they are
    // looked up again at once. This also resets slot colours and the draw order. A null skin
    // leaves just the default skin to search.
    SetSlotsToSetupPose();
}

// The current skin is asked first and the skin named "default" second, so a skin needs to hold
// just the parts that differ.
const Attachment* Skeleton::GetAttachment(int slot, const std::string& name) const {
    if (name.empty()) return nullptr;
    if (skin_)
        if (const Attachment* a = skin_->GetAttachment(slot, name)) return a;
    if (const Skin* def = data_->FindSkin("default")) return def->GetAttachment(slot, name);
    return nullptr;
}

bool Skeleton::SetAttachment(std::string_view slot, const std::string& name) {
    int i = data_->FindSlot(slot);
    if (i < 0) return false;
    const Attachment* a = GetAttachment(i, name);
    // An empty name is a request to clear the slot and succeeds. A name that is not found returns
    // false and leaves the slot as it was.
    if (a == nullptr && !name.empty()) return false;
    slots_[size_t(i)].attachment = a;
    return true;
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& b : bones_) {
        b.x = b.data->x;
        b.y = b.data->y;
        b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX;
        b.scaleY = b.data->scaleY;
    }
}

void Skeleton::SetSlotsToSetupPose() {
    // The setup draw order is the order of the slots in the data. Attachments are looked up by
    // name through the current skin, so the same setup pose shows that skin's parts.
    drawOrder_.resize(slots_.size());
    for (size_t i = 0; i < slots_.size(); ++i) {
        drawOrder_[i] = int(i);
        slots_[i].color = slots_[i].data->color;
        slots_[i].attachment = GetAttachment(int(i), slots_[i].data->attachment);
    }
}

// Builds a 2x2 matrix (a b over c d) and a position for each bone by applying the parent's matrix
// to the local one. For a parent at (5, 0) turned 90 degrees with scale 1, a is 0 and c is 1, so a
// child at local (10, 0) lands at (5, 10).
void Skeleton::UpdateWorldTransform() {
    // Parents precede children in the data, so one pass in order suffices.
    for (Bone& b : bones_) {
        const float r = b.rotation * kDegRad;
        const float la = std::cos(r) * b.scaleX, lb = -std::sin(r) * b.scaleY;
        const float lc = std::sin(r) * b.scaleX, ld = std::cos(r) * b.scaleY;
        if (b.parent < 0) {
            // Flipping is applied to the roots, and children inherit it through the parent's
            // matrix. The skeleton's own x and y are added after the flip, so mirroring does not
            // move its origin.
            const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
            b.a = la * fx;
            b.b = lb * fx;
            b.c = lc * fy;
            b.d = ld * fy;
            b.worldX = b.x * fx + x;
            b.worldY = b.y * fy + y;
            continue;
        }
        const Bone& p = bones_[size_t(b.parent)];
        b.worldX = p.a * b.x + p.b * b.y + p.worldX;
        b.worldY = p.c * b.x + p.d * b.y + p.worldY;
        b.a = p.a * la + p.b * lc;
        b.b = p.a * lb + p.b * ld;
        b.c = p.c * la + p.d * lc;
        b.d = p.c * lb + p.d * ld;
    }
}

// ---- AnimationState

float TrackEntry::animationTime() const {
    // A looping entry wraps and another one stops at the end: with duration 2 and trackTime 5 the
    // result is 1 or 2. The empty animation has duration 0 and stays at 0, and the test for a
    // positive duration keeps fmod from dividing by zero.
    const float duration = animation ? animation->duration : 0;
    if (loop && duration > 0) return std::fmod(trackTime, duration);
    return std::min(trackTime, duration);
}

// Makes an entry without placing it on a track. The mix time depends on the pair of animations, so
// last must be the entry that will play just before it; with none there is nothing to fade from
// and the mix is 0.
std::shared_ptr<TrackEntry> AnimationState::NewEntry(int track, const Animation* animation, bool loop,
                                                     const TrackEntry* last) {
    auto e = std::make_shared<TrackEntry>();
    e->animation = animation;
    e->trackIndex = track;
    e->loop = loop;
    e->mixDuration = last ? GetMix(last->animation, animation) : 0;
    return e;
}

// Makes entry the current one and starts a fade from the entry it replaces. The old entry's queue
// is dropped, while the new entry keeps its own next. A negative track gives null.
TrackEntry* AnimationState::SetEntry(int track, std::shared_ptr<TrackEntry> entry) {
    if (track < 0) return nullptr;
    if (size_t(track) >= tracks_.size()) tracks_.resize(size_t(track) + 1);
    std::shared_ptr<TrackEntry> current = tracks_[size_t(track)];
    if (current) {
        current->next.reset();
        if (current->started) {
            Fire(*current, TrackEntry::EventType::Interrupt);
            // A fade has one source at a time. If the replaced entry was itself still fading in,
            // its source ends now, and the new fade starts from the replaced entry alone.
            if (current->mixingFrom) {
                Fire(*current->mixingFrom, TrackEntry::EventType::End);
                current->mixingFrom.reset();
            }
            entry->mixingFrom = current;
        } else {
            Fire(*current, TrackEntry::EventType::End);
        }
        // Without a mix time there is no fade to wait for, so the old entry gets its End before
        // the new one gets its Start.
        if (entry->mixDuration <= 0 && entry->mixingFrom) {
            Fire(*entry->mixingFrom, TrackEntry::EventType::End);
            entry->mixingFrom.reset();
        }
    }
    tracks_[size_t(track)] = entry;
    entry->started = true;
    Fire(*entry, TrackEntry::EventType::Start);
    return entry.get();
}

// Replaces what plays on the track now and drops what was queued behind it. An unknown name is
// logged and returns null, with the track unchanged.
TrackEntry* AnimationState::SetAnimation(int track, std::string_view name, bool loop) {
    const Animation* a = data_->FindAnimation(name);
    if (a == nullptr) {
        Log::Error("skeleton " + data_->name + ": animation not found: " + std::string(name));
        return nullptr;
    }
    return SetEntry(track, NewEntry(track, a, loop, GetCurrent(track)));
}

// Fades the track out: the bones go back towards the setup pose over mixDuration, and Update then
// clears the track. The given time is used as it is, with no lookup in the mixes.
TrackEntry* AnimationState::SetEmptyAnimation(int track, float mixDuration) {
    auto e = NewEntry(track, nullptr, false, nullptr);
    e->mixDuration = mixDuration;
    return SetEntry(track, e);
}

TrackEntry* AnimationState::AddAnimation(int track, std::string_view name, bool loop, float delay) {
    const Animation* a = data_->FindAnimation(name);
    if (a == nullptr) {
        Log::Error("skeleton " + data_->name + ": animation not found: " + std::string(name));
        return nullptr;
    }
    TrackEntry* last = GetCurrent(track);
    while (last && last->next) last = last->next.get();
    // With nothing on the track there is no entry to wait for, so the animation starts at once and
    // the delay is not used.
    if (last == nullptr) return SetEntry(track, NewEntry(track, a, loop, nullptr));
    auto e = NewEntry(track, a, loop, last);
    // A delay of zero or less counts from the end of one pass of the previous animation, less the
    // mix, so that the fade ends with it. With duration 2 and mix 0.2, delay 0 becomes 1.8 and
    // delay -0.5 becomes 1.3. A positive delay counts from the previous entry's start.
    if (delay <= 0) {
        const float duration = last->animation ? last->animation->duration : 0;
        delay = std::max(0.0f, delay + duration - e->mixDuration);
    }
    e->delay = delay;
    last->next = e;
    return e.get();
}

TrackEntry* AnimationState::AddEmptyAnimation(int track, float mixDuration, float delay) {
    TrackEntry* last = GetCurrent(track);
    while (last && last->next) last = last->next.get();
    if (last == nullptr) return SetEmptyAnimation(track, mixDuration);
    auto e = NewEntry(track, nullptr, false, nullptr);
    e->mixDuration = mixDuration;
    // The same rule as in AddAnimation, with the caller's mix time: after an animation of 2
    // seconds, a mix of 0.5 and delay 0 start the fade at 1.5.
    if (delay <= 0) {
        const float duration = last->animation ? last->animation->duration : 0;
        delay = std::max(0.0f, delay + duration - mixDuration);
    }
    e->delay = delay;
    last->next = e;
    return e.get();
}

void AnimationState::ClearTrack(int track) {
    if (track < 0 || size_t(track) >= tracks_.size() || !tracks_[size_t(track)]) return;
    // The local pointer keeps the entry alive for its End event, and the track is emptied first,
    // so listeners already see it as clear. No Interrupt is fired and the pose is not changed.
    auto current = tracks_[size_t(track)];
    tracks_[size_t(track)].reset();
    current->next.reset();
    if (current->mixingFrom) Fire(*current->mixingFrom, TrackEntry::EventType::End);
    Fire(*current, TrackEntry::EventType::End);
}

void AnimationState::ClearTracks() {
    for (size_t i = 0; i < tracks_.size(); ++i) ClearTrack(int(i));
    tracks_.clear();
}

TrackEntry* AnimationState::GetCurrent(int track) const {
    if (track < 0 || size_t(track) >= tracks_.size()) return nullptr;
    return tracks_[size_t(track)].get();
}

bool AnimationState::HasTracks() const {
    for (const auto& t : tracks_)
        if (t) return true;
    return false;
}

// The pair is directional: a mix from walk to run says nothing about run to walk.
void AnimationState::SetMix(std::string_view from, std::string_view to, float duration) {
    mixes_[{std::string(from), std::string(to)}] = duration;
}

float AnimationState::GetMix(const Animation* from, const Animation* to) const {
    // The empty animation is a null pointer and has no name to look up, so a change from or to it
    // uses defaultMix.
    if (from && to)
        if (auto it = mixes_.find({from->name, to->name}); it != mixes_.end()) return it->second;
    return defaultMix;
}

int AnimationState::AddListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void AnimationState::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// Calls the entry's own listener first and then those of the state. End is passed on once per
// entry, even if several paths report it.
void AnimationState::Fire(TrackEntry& entry, TrackEntry::EventType type, const Event* event) {
    if (type == TrackEntry::EventType::End) {
        if (entry.ended) return;
        entry.ended = true;
    }
    if (entry.listener) entry.listener(entry, type, event);
    auto copy = listeners_;  // a listener may remove itself
    for (auto& [id, l] : copy) l(entry, type, event);
}

// Moves each track on by delta times both time scales, fires what was passed on the way, then
// advances the fade and the queue. The pose is not touched until Apply.
void AnimationState::Update(float delta) {
    delta *= timeScale;
    for (size_t t = 0; t < tracks_.size(); ++t) {
        // A listener may replace or clear the track in the middle of this loop, so the shared
        // pointer keeps the entry alive until its turn is over.
        std::shared_ptr<TrackEntry> e = tracks_[t];
        if (!e) continue;
        const float step = delta * e->timeScale;
        const float before = e->trackTime;
        e->trackTime += step;
        // Events and completions between the old and new times, once per pass.
        if (const Animation* a = e->animation) {
            const float d = a->duration;
            const bool first = e->lastTime < 0;
            // The range leaves out its start and includes its end, so an event on the border
            // between two updates fires once. A start of -1 also takes in events at time 0.
            auto events = [&](float from, float to) {
                for (const Event& ev : a->events)
                    if (ev.time > from && ev.time <= to) Fire(*e, TrackEntry::EventType::Event, &ev);
            };
            // An animation without length fires its events at time 0 and completes on its first
            // update, even if it loops. Handling it here keeps d from being a zero divisor below.
            if (d <= 0) {
                if (first) {
                    events(-1, 0);
                    Fire(*e, TrackEntry::EventType::Complete);
                }
            } else if (!e->loop) {
                if (before < d || first) events(first ? -1.0f : before, std::min(e->trackTime, d));
                // True just in the update that crosses the end, so Complete fires once although
                // trackTime keeps growing.
                if (before < d && e->trackTime >= d) Fire(*e, TrackEntry::EventType::Complete);
            } else {
                // One step may span several passes. With d = 2, going from 1.5 to 4.5 covers
                // passes 0 to 2: events in 1.5 to 2 and Complete, a full pass and Complete, then
                // events from 0 to 0.5.
                const long p0 = long(std::floor(before / d)), p1 = long(std::floor(e->trackTime / d));
                for (long p = p0; p <= p1; ++p) {
                    const float base = float(p) * d;
                    events(p == p0 && !first ? before - base : -1.0f, std::min(e->trackTime - base, d));
                    if (p < p1) Fire(*e, TrackEntry::EventType::Complete);
                }
            }
        }
        e->lastTime = e->trackTime;
        if (t >= tracks_.size() || tracks_[t] != e) continue;  // a listener replaced or cleared it
        // The outgoing entry keeps moving at the incoming entry's speed while it fades, but its
        // events and completions are no longer fired.
        if (e->mixingFrom) {
            e->mixTime += step;
            e->mixingFrom->trackTime += step;
            if (e->mixTime >= e->mixDuration) {
                Fire(*e->mixingFrom, TrackEntry::EventType::End);
                e->mixingFrom.reset();
            }
        }
        if (e->next && e->trackTime >= e->next->delay) {
            auto next = e->next;
            // The time past the delay is handed to the next entry so that chains do not drift with
            // the frame rate: a delay of 1.8 reached at 1.85 starts the next one at 0.05.
            const float over = e->trackTime - next->delay;
            SetEntry(int(t), next);
            next->trackTime = over;
        } else if (!e->animation && !e->mixingFrom && e->trackTime >= e->mixDuration) {
            ClearTrack(int(t));  // an empty animation done mixing out
        }
    }
}

// Moves the skeleton's current local pose towards the entry's pose by alpha: 0 changes no bone, 1
// replaces the animated values. Bones and slots without a timeline keep what they had, which lets
// tracks be layered.
void AnimationState::ApplyEntry(Skeleton& skeleton, TrackEntry& entry, float alpha) {
    const Animation* a = entry.animation;
    auto& bones = skeleton.bones();
    if (a == nullptr) {
        // The empty animation: towards the setup pose.
        for (Bone& b : bones) {
            b.rotation += (b.data->rotation - b.rotation) * alpha;
            b.x += (b.data->x - b.x) * alpha;
            b.y += (b.data->y - b.y) * alpha;
            b.scaleX += (b.data->scaleX - b.scaleX) * alpha;
            b.scaleY += (b.data->scaleY - b.scaleY) * alpha;
        }
        return;
    }
    const float time = entry.animationTime();
    for (const Timeline& t : a->timelines) {
        float v1 = 0, v2 = 0;
        switch (t.type) {
            case Timeline::Rotate: {
                Bone& b = bones[size_t(t.target)];
                Sample(t.keys, time, v1, v2);
                // The key is added to the setup rotation before blending. With setup 10, key 20, a
                // current value of 10 and alpha 0.5 the bone gets 10 + (30 - 10) * 0.5 = 20.
                b.rotation += (b.data->rotation + v1 - b.rotation) * alpha;
                break;
            }
            case Timeline::Translate: {
                Bone& b = bones[size_t(t.target)];
                Sample(t.keys, time, v1, v2);
                b.x += (b.data->x + v1 - b.x) * alpha;
                b.y += (b.data->y + v2 - b.y) * alpha;
                break;
            }
            case Timeline::Scale: {
                Bone& b = bones[size_t(t.target)];
                Sample(t.keys, time, v1, v2);
                // Scale keys multiply the setup scale: setup 2 and key 1.5 aim for 3.
                b.scaleX += (b.data->scaleX * v1 - b.scaleX) * alpha;
                b.scaleY += (b.data->scaleY * v2 - b.scaleY) * alpha;
                break;
            }
            case Timeline::Attachment: {
                // An attachment cannot be shown in part, so the change takes effect from half
                // weight on. The draw order below follows the same rule.
                if (alpha < 0.5f) break;
                int k = KeyAt(t.keys, time);
                if (k < 0) break;
                Slot& s = skeleton.slots()[size_t(t.target)];
                // Looked up through the skeleton's current skin, so one animation works with
                // different skins. A name found in neither that skin nor the default one empties
                // the slot.
                s.attachment = skeleton.GetAttachment(t.target, t.keys[size_t(k)].name);
                break;
            }
            case Timeline::Color: {
                int k = KeyAt(t.keys, time);
                // Before the first key its colour is used, as in Sample. The interpolation is
                // repeated here because Sample handles two values and a colour has four.
                if (k < 0) k = 0;
                glm::vec4 c = t.keys[size_t(k)].color;
                if (size_t(k) + 1 < t.keys.size() && t.keys[size_t(k)].curve != Key::Stepped && time > t.keys[size_t(k)].time) {
                    const Key& n = t.keys[size_t(k) + 1];
                    float f = (time - t.keys[size_t(k)].time) / (n.time - t.keys[size_t(k)].time);
                    if (t.keys[size_t(k)].curve == Key::Bezier) f = BezierY(t.keys[size_t(k)].c, f);
                    c += (n.color - c) * f;
                }
                Slot& s = skeleton.slots()[size_t(t.target)];
                s.color += (c - s.color) * alpha;
                break;
            }
            case Timeline::DrawOrder: {
                if (alpha < 0.5f) break;
                int k = KeyAt(t.keys, time);
                // Before the first key the order is left alone, so a lower track or the setup
                // order still shows.
                if (k >= 0) skeleton.drawOrder() = t.keys[size_t(k)].order;
                break;
            }
        }
    }
}

// Tracks are applied in index order, so a higher track goes over the lower ones. The pose is not
// reset first: with alpha below 1, repeated calls come closer to the target each time unless the
// caller resets the pose in between.
void AnimationState::Apply(Skeleton& skeleton) {
    for (auto& e : tracks_) {
        if (!e) continue;
        if (!e->mixingFrom || e->mixDuration <= 0) {
            ApplyEntry(skeleton, *e, e->alpha);
            continue;
        }
        // A cross-fade: both poses in full from the pose so far, then blended by the mix's progress
        // (what the new animation does not key goes back to the pose below it).
        const float m = std::min(1.0f, e->mixTime / e->mixDuration) * e->alpha;
        // Both entries must start from the same pose, so it is saved here and put back after the
        // outgoing one is applied. Otherwise the outgoing values would leak into properties the
        // new animation does not key.
        const std::vector<Bone> below = skeleton.bones();
        const std::vector<Slot> slotsBelow = skeleton.slots();
        const std::vector<int> orderBelow = skeleton.drawOrder();
        ApplyEntry(skeleton, *e->mixingFrom, e->alpha);
        const std::vector<Bone> from = skeleton.bones();
        const std::vector<Slot> slotsFrom = skeleton.slots();
        const std::vector<int> orderFrom = skeleton.drawOrder();
        skeleton.bones() = below;
        skeleton.slots() = slotsBelow;
        skeleton.drawOrder() = orderBelow;
        // Applied in full because m already contains the entry's alpha; using alpha here as well
        // would weigh it twice.
        ApplyEntry(skeleton, *e, 1.0f);
        auto& bones = skeleton.bones();
        for (size_t i = 0; i < bones.size(); ++i) {
            Bone& b = bones[i];
            const Bone& f = from[i];
            // Goes from the outgoing pose to the incoming one by m. With mixTime 0.1, mixDuration
            // 0.4 and alpha 1, m is 0.25, so a rotation between 40 and 80 becomes 50.
            b.rotation = f.rotation + (b.rotation - f.rotation) * m;
            b.x = f.x + (b.x - f.x) * m;
            b.y = f.y + (b.y - f.y) * m;
            b.scaleX = f.scaleX + (b.scaleX - f.scaleX) * m;
            b.scaleY = f.scaleY + (b.scaleY - f.scaleY) * m;
        }
        auto& slots = skeleton.slots();
        for (size_t i = 0; i < slots.size(); ++i) {
            slots[i].color = slotsFrom[i].color + (slots[i].color - slotsFrom[i].color) * m;
            // Colours fade gradually, but attachments and the draw order switch in one step: the
            // outgoing ones stay until m reaches one half.
            if (m < 0.5f) slots[i].attachment = slotsFrom[i].attachment;
        }
        if (m < 0.5f) skeleton.drawOrder() = orderFrom;
    }
}

}  // namespace engine::skel
