/*
 * Keeps the process-wide table of asset kinds and uses it to decode stored bytes, choose a kind
 * for a file and translate between ids and names. The public lookups first make sure the built-in
 * kinds are present, then read the table; additions go through Add, which checks a kind completely
 * before storing it. Lookups by id are lock-free, while those by name or file ending take the
 * mutex. DecodeAsset finds the kind and hands the bytes to its decoder.
 */
#include "engine/assets/asset_kinds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/scene/resources.h"
#include "util/text/strings.h"

namespace engine {

// The kinds of this folder, each defined in its own file.
AssetKindInfo TextAssetKind();
AssetKindInfo Texture2DKind();
AssetKindInfo SpriteKind();
AssetKindInfo SpriteAtlasKind();
AssetKindInfo ObjectTemplateKind();
AssetKindInfo AudioClipKind();
AssetKindInfo AnimatorControllerKind();
AssetKindInfo SkeletonDataKind();
AssetKindInfo MaterialKind();
AssetKindInfo AssetBundleManifestKind();

namespace {

// Entries are added under the mutex and never removed or changed, so a found pointer stays valid
// and lookups by id need no lock.
struct Registry {
    // Guards owned and byName for readers and writers; byId is written under it but read without
    // it.
    std::mutex mutex;
    // One slot for each value of the 8-bit id, so indexing by an AssetKind cannot leave the array.
    std::array<std::atomic<const AssetKindInfo*>, 256> byId{};
    // Held by pointer so that growth of the vector does not move the records that byId and byName
    // point to.
    std::vector<std::unique_ptr<AssetKindInfo>> owned;
    std::map<std::string, const AssetKindInfo*, std::less<>> byName;
};

Registry& R() {
    static Registry registry;
    return registry;
}

// Whether two functions are the same code: both empty, or of one type (a lambda's type is its
// place in the source), and the same function when they hold plain function pointers.
template <class F>
bool SameCode(const std::function<F>& a, const std::function<F>& b) {
    if (!a || !b) return !a && !b;
    if (a.target_type() != b.target_type()) return false;
    using Ptr = F*;
    const Ptr* pa = a.template target<Ptr>();
    const Ptr* pb = b.template target<Ptr>();
    // For lambdas both pointers are null and the matching type decides; captured values are not
    // compared.
    return !pa || !pb || *pa == *pb;
}

// The same kind registered again (a module installed on a second player in one process).
bool SameKind(const AssetKindInfo& a, const AssetKindInfo& b) {
    return a.id == b.id && a.name == b.name && a.aliases == b.aliases && a.extensions == b.extensions &&
           a.loadsFrom == b.loadsFrom && SameCode(a.decode, b.decode) && SameCode(a.pack, b.pack) &&
           SameCode(a.convert, b.convert);
}

bool Add(AssetKindInfo info) {
    auto& r = R();
    auto refuse = [&](const std::string& why) {
        Log::Error("AssetKinds: cannot register the asset kind \"" + info.name + "\": " + why);
        return false;
    };
    // Lowered before the comparison with registered kinds, so ".PNG" given again matches the
    // stored ".png". ForFileName lowers the file name and relies on this too.
    for (auto& e : info.extensions) e = util::text::ToLowerAscii(e);
    // Held from the checks to the last insertion, so no other thread can take the id, a name or an
    // ending in between. The mutex is not recursive: nothing called from here may enter the
    // registry by name or ending.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (info.id == AssetKind::Any) return refuse("id 0 is no kind");
    if (info.name.empty()) return refuse("no name");
    if (!info.decode) return refuse("no decoder");
    if (info.loadsFrom != AssetKind::Any && !info.convert) return refuse("a conversion without its function");
    // Must come before the name and ending checks, which would refuse a repeated registration
    // because of its own earlier entry.
    if (const AssetKindInfo* taken = r.byId[size_t(info.id)].load()) {
        if (SameKind(*taken, info)) return true;
        return refuse("id " + std::to_string(int(info.id)) + " is the kind \"" + taken->name + "\"");
    }
    std::vector<std::string> names = info.aliases;
    names.insert(names.begin(), info.name);
    for (const auto& n : names)
        if (r.byName.count(n)) return refuse("the name \"" + n + "\" is taken");
    // Only equal endings clash. ".json" and ".skel.json" may belong to different kinds, since
    // ForFileName prefers the longer.
    for (const auto& owned : r.owned)
        for (const auto& e : info.extensions)
            if (std::find(owned->extensions.begin(), owned->extensions.end(), e) != owned->extensions.end())
                return refuse("the file ending \"" + e + "\" is the kind \"" + owned->name + "\"");
    // Every refusal lies above this line, so a refused kind leaves no trace. The move empties
    // info, which refuse reads, so no check may follow.
    auto entry = std::make_unique<AssetKindInfo>(std::move(info));
    for (const auto& n : names) r.byName.emplace(n, entry.get());
    // Release pairs with the acquire loads in Find and All: a thread that sees the pointer also
    // sees the filled record.
    r.byId[size_t(entry->id)].store(entry.get(), std::memory_order_release);
    r.owned.push_back(std::move(entry));
    return true;
}

void EnsureBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto* kind : {&TextAssetKind, &Texture2DKind, &SpriteKind, &SpriteAtlasKind, &ObjectTemplateKind,
                           &AudioClipKind, &AnimatorControllerKind, &SkeletonDataKind, &MaterialKind,
                           &AssetBundleManifestKind})
            Add(kind());
    });
}

}  // namespace

bool AssetKinds::Register(AssetKindInfo info) {
    // Built-ins go in first, so a module's kind cannot claim their ids, names or endings.
    EnsureBuiltIns();
    return Add(std::move(info));
}

const AssetKindInfo* AssetKinds::Find(AssetKind id) {
    EnsureBuiltIns();
    // Slot 0 stays empty because Add refuses Any, so Any gives null here without a test.
    return R().byId[size_t(id)].load(std::memory_order_acquire);
}

const AssetKindInfo* AssetKinds::FindByName(std::string_view name) {
    EnsureBuiltIns();
    auto& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const AssetKindInfo& AssetKinds::ForFileName(std::string_view fileName) {
    EnsureBuiltIns();
    const std::string lower = util::text::ToLowerAscii(fileName);
    auto& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    const AssetKindInfo* best = nullptr;
    // Starting at 0 with a strict comparison means an empty ending never matches. For
    // "hero.skel.json", ".skel.json" (10) beats ".json" (5) in whatever order they were
    // registered.
    size_t bestLength = 0;
    for (const auto& kind : r.owned)
        for (const auto& e : kind->extensions)
            if (e.size() > bestLength && util::text::EndsWith(lower, e)) {
                best = kind.get();
                bestLength = e.size();
            }
    return best ? *best : *r.byId[size_t(AssetKind::TextAsset)].load();
}

std::vector<const AssetKindInfo*> AssetKinds::All() {
    EnsureBuiltIns();
    std::vector<const AssetKindInfo*> out;
    for (const auto& slot : R().byId)
        if (const AssetKindInfo* k = slot.load(std::memory_order_acquire)) out.push_back(k);
    return out;
}

std::string_view Asset::TypeName() const {
    return AssetKindName(kind());
}

const char* AssetKindName(AssetKind kind) {
    const AssetKindInfo* info = kind == AssetKind::Any ? nullptr : AssetKinds::Find(kind);
    // The pointer refers to the registered record's own string, so it remains usable after the
    // call.
    return info ? info->name.c_str() : "Object";
}

AssetKind AssetKindFromName(std::string_view name) {
    const AssetKindInfo* info = AssetKinds::FindByName(name);
    return info ? info->id : AssetKind::Any;
}

AssetKind KindOf(const Object* asset) {
    if (!asset) return AssetKind::Any;
    // Asset subclasses report their own kind; text assets and game objects do not derive from
    // Asset and are recognised by type.
    if (const auto* a = dynamic_cast<const Asset*>(asset)) return a->kind();
    if (dynamic_cast<const TextAsset*>(asset)) return AssetKind::TextAsset;
    if (dynamic_cast<const GameObject*>(asset)) return AssetKind::ObjectTemplate;
    return AssetKind::Any;
}

AssetPtr DecodeAsset(AssetKind kind, const AssetDecodeContext& ctx, std::string* error) {
    const AssetKindInfo* info = kind == AssetKind::Any ? nullptr : AssetKinds::Find(kind);
    std::string why;
    AssetPtr asset;
    if (!info)
        why = kind == AssetKind::Any ? "no asset kind" : "unknown asset kind " + std::to_string(int(kind));
    else
        asset = info->decode(ctx, why);
    // The decoder's message reaches the caller only when no asset came back; on success error is
    // left as it was.
    if (!asset && error) *error = why.empty() ? "cannot be decoded" : why;
    return asset;
}

std::string AssetShortName(std::string_view path) {
    auto slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path = path.substr(slash + 1);
    // Cuts at the first dot, so "Assets/hero.skel.json" gives "hero". Folders are removed
    // beforehand, so their dots do not count, and a name that starts with a dot is kept whole.
    auto dot = path.find('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return std::string(path);
}

}  // namespace engine
