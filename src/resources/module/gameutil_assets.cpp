/*
 * Hands assets from the bundle loader to Lua and lets a script give one back by number. Each push
 * makes a fresh token that owns the asset, registers a pointer sharing that token with LuaStatic,
 * and files a weak pointer to it in a process-wide table under a new reference. Removal looks the
 * reference up there and drops the registry entry only if it still shares the token. The table
 * itself keeps no asset alive.
 */
#include "resources/module/gameutil_assets.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "resources/loader/asset_bundle_loader.h"
#include "util/text/format.h"

namespace resources {

namespace {

// What a registry entry of an asset reference holds: a control block of its own, so the side table
// can tell this entry from any other entry of the same asset or at the same address.
struct RefToken {
    engine::AssetPtr asset;
};

struct RefEntry {
    int64_t id = 0;
    std::weak_ptr<RefToken> token;
};

struct RefTable {
    std::unordered_map<int64_t, RefEntry> entries;  // reference -> entry
    int64_t next = 1;
    size_t sweepAt = 64;
};

// One table for the process, without a lock; its counter keeps rising, so references do not repeat
// when a new Lua state is opened.
RefTable& Refs() {
    static RefTable table;
    return table;
}

// Drops the references whose entry is gone, once the table has doubled since the last sweep.
void Sweep(RefTable& t) {
    if (t.entries.size() < t.sweepAt) return;
    for (auto it = t.entries.begin(); it != t.entries.end();)
        it = it->second.token.expired() ? t.entries.erase(it) : std::next(it);
    // With 40 live entries left the next sweep waits for 80; with 10 left the floor of 64 applies.
    t.sweepAt = std::max<size_t>(64, t.entries.size() * 2);
}

// Pushes the asset (a new registry entry, class table of its run-time type) and its reference.
void PushAsset(lua_State* L, const engine::AssetPtr& asset) {
    RefTable& refs = Refs();
    Sweep(refs);
    auto token = std::make_shared<RefToken>(RefToken{asset});
    // Aliasing pointer: it points at the asset but shares the token's control block, so a later
    // ownership comparison identifies this push and not just the asset.
    std::shared_ptr<engine::Object> entry(token, asset.get());
    const std::string className(asset->TypeName());
    const int64_t ref = refs.next++;
    // The registry id is known only inside this callback, which files it under the reference taken
    // above.
    LuaStatic::addObject2Lua(L, LuaObject(std::move(entry)), className.c_str(), [&](int64_t id) {
        refs.entries[ref] = RefEntry{id, token};
    });
    lua_pushnumber(L, static_cast<lua_Number>(ref));
}

std::string Field(lua_State* L, int table, const char* name) {
    lua_getfield(L, table, name);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string value = s ? std::string(s, n) : std::string();
    lua_pop(L, 1);
    return value;
}

int AsyncLoad(lua_State* L) {
    std::string bundle, asset;
    if (lua_istable(L, 1)) {
        bundle = Field(L, 1, "abName");
        asset = Field(L, 1, "resName");
    }
    // A first argument that is not a table leaves both names empty and ends here too, without a
    // call of the callback.
    if (bundle.empty() || asset.empty()) {
        engine::Log::Error(util::text::FormatText("错误的资源路径 {0}  {1}", bundle, asset));
        return 0;
    }
    LUACALLBACKFUNC callback(L, 2);
    const std::string typeName = lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : "";
    AssetBundleLoader* loader = AssetBundleLoader::GetInstance();
    if (loader == nullptr) return 0;
    // The load may finish after this Lua state was closed or replaced, so the completion compares
    // the token before it uses wLua::L.
    const uint64_t token = LuaStateToken(L);
    loader->LoadAssetAsync(bundle, asset, typeName, [token, callback, bundle, asset](engine::AssetPtr obj) {
        if (!obj) {
            engine::Log::Info(util::text::FormatText("资源加载失败: {0} {1}", bundle, asset));
            return;
        }
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!callback.Push(state->L)) return;
        PushAsset(state->L, obj);
        state->Call(2);
    });
    return 0;
}

int GetSpriteAtlas(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    AssetBundleLoader* loader = AssetBundleLoader::GetInstance();
    auto atlas = loader && s ? loader->GetSpriteAtlas(std::string(s, n)) : nullptr;
    if (!atlas || !lua_isfunction(L, 2)) return 0;
    lua_pushvalue(L, 2);
    PushAsset(L, atlas);
    // The pushes above went to L, so wLua::L->Call fits only when L is the main state's own stack.
    if (wLua::L && wLua::L->L == L) {
        wLua::L->Call(2);
    } else if (lua_pcall(L, 2, 0, 0) != 0) {  // called from a coroutine
        engine::Log::Error(std::string("GetSpriteAtlas callback: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?"));
        lua_pop(L, 1);
    }
    return 0;
}

int RemoveAssetRef(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) return 0;
    const lua_Number n = lua_tonumber(L, 1);
    // Written so that NaN fails as well. The upper bound lies below 2^53, so whole numbers in the
    // range convert exactly. A fraction such as 2.5 would find entry 2, and the comparison after
    // the lookup refuses it.
    if (!(n >= 1 && n < 9.0e15)) return 0;
    RefTable& refs = Refs();
    auto it = refs.entries.find(static_cast<int64_t>(n));
    if (it == refs.entries.end() || static_cast<lua_Number>(it->first) != n) return 0;
    // Copied because the erase destroys the entry. The reference is used up even when the checks
    // below remove nothing.
    const RefEntry entry = it->second;
    refs.entries.erase(it);
    const auto token = entry.token.lock();
    const LuaObject* current = LuaStatic::FindObj(entry.id);
    if (!token || current == nullptr) return 0;
    const std::shared_ptr<void>& held = current->ptr();
    // Neither pointer ordering before the other means that both share one control block. If the id
    // now belongs to another push, the blocks differ and that entry stays.
    if (!held.owner_before(token) && !token.owner_before(held)) LuaStatic::RemoveId(entry.id);
    return 0;
}

int LuaForceUnloadResource(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    if (auto* loader = AssetBundleLoader::GetInstance()) loader->UnloadAssetBundlePrefix(s ? std::string(s, n) : "");
    return 0;
}

}  // namespace

// Counts without sweeping, so expired entries still in the table have to be left out here.
size_t LiveAssetRefCount() {
    size_t n = 0;
    for (const auto& [ref, entry] : Refs().entries) n += entry.token.expired() ? 0 : 1;
    return n;
}

void ProvideAssetGameUtil(GameUtilTable& table) {
    using lua::bind::Guarded;
    table.Provide("AsyncLoad", &Guarded<&AsyncLoad>);
    table.Provide("GetSpriteAtlas", &Guarded<&GetSpriteAtlas>);
    table.Provide("RemoveAssetRef", &Guarded<&RemoveAssetRef>);
    table.Provide("LuaForceUnloadResource", &Guarded<&LuaForceUnloadResource>);
}

}  // namespace resources
