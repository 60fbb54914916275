// DatabaseManger: the table and key-value store; JSON results arrive as Lua tables.
#include <string>

#include "lua/bind/bind.h"
#include "storage/lua/lua_json.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"
#include "storage/sqlcipher/database_manger.h"

namespace storage::bindings {

namespace {

using lua::bind::Results;
using D = DatabaseManger;
using Text = const std::string&;

// A member returning a JSON value, pushed as a table.
template <auto F, class... A>
Results Json(lua_State* L, D& d, A&&... args) {
    // F is a member pointer given as a template argument, so one helper serves every JSON member
    // bound below. The arguments are forwarded unchanged, and the member's result lives until the
    // end of this statement, by which time PushJson has copied it into Lua values.
    PushJson(L, (d.*F)(std::forward<A>(args)...));
    // One value is already on the Lua stack at this point. PushJson leaves exactly one for
    // whatever it is given, so the count holds for an empty result too.
    return Results{1};
}

}  // namespace

// Most members bind directly by pointer. The four that return JSON go through a lambda and Json
// instead, because their result must be pushed as a Lua table; a new JSON member needs the same
// treatment.
lua::bind::BindingClass BindDatabaseManger() {
    return lua::bind::ClassBuilder<D>("DatabaseManger", "Behaviour")
        .Static<&D::GetInstance>("GetInstance")
        .Method<&D::Init>("Init")
        .Method<&D::DatabaseOpen>("DatabaseOpen")
        .Method<&D::DatabaseClose>("DatabaseClose")
        .Method<[](D& d, lua_State* L) { return Json<&D::DatabaseGetAllTable>(L, d); }>("DatabaseGetAllTable")
        .Method<&D::DatabaseDropAllTable>("DatabaseDropAllTable")
        .Method<&D::DatabaseTableIsExists>("DatabaseTableIsExists")
        .Method<&D::DatabaseTableCreateInfos>("DatabaseTableCreateInfos")
        .Method<&D::DatabaseTableCreateKeyValues>("DatabaseTableCreateKeyValues")
        .Method<&D::DatabaseTableDrop>("DatabaseTableDrop")
        .Method<&D::DatabaseTableRemoveAll>("DatabaseTableRemoveAll")
        .Method<[](D& d, lua_State* L, Text table) { return Json<&D::DatabaseTableGetKeys>(L, d, table); }>(
            "DatabaseTableGetKeys")
        .Method<&D::DatabaseTableIsKeyExists>("DatabaseTableIsKeyExists")
        .Method<&D::DatabaseTableAddKey>("DatabaseTableAddKey")
        .Method<&D::DatabaseDataInsertInfo>("DatabaseDataInsertInfo")
        .Method<&D::DatabaseDataDeleteInfo>("DatabaseDataDeleteInfo")
        .Method<&D::DatabaseDataDeleteMoreInfo>("DatabaseDataDeleteMoreInfo")
        .Method<&D::DatabaseDataDeleteKeyValue>("DatabaseDataDeleteKeyValue")
        .Method<&D::DatabaseDataUpdateInfo>("DatabaseDataUpdateInfo")
        .Method<&D::DatabaseDataUpdateInfos>("DatabaseDataUpdateInfos")
        .Method<&D::DatabaseDataUpdateKeyValue>("DatabaseDataUpdateKeyValue")
        .Method<&D::DatabaseDataUpdateMoreKeyValues>("DatabaseDataUpdateMoreKeyValues")
        .Method<[](D& d, lua_State* L, Text table) { return Json<&D::DatabaseDataGetKeyValues>(L, d, table); }>(
            "DatabaseDataGetKeyValues")
        .Method<[](D& d, lua_State* L, Text table, Text keys) {
            // The column list is handed over as the single text the script gave, not as a table.
            // HandleCmdProcess picks between this member and DatabaseDataGetKeyValues by whether
            // strKeys is present; scripts choose by calling one or the other.
            return Json<&D::DatabaseDataGetInfos>(L, d, table, keys);
        }>("DatabaseDataGetInfos")
        .Method<&D::DatabaseBegin>("DatabaseBegin")
        .Method<&D::DatabaseCommit>("DatabaseCommit")
        .Method<&D::DatabaseRollback>("DatabaseRollback")
        .Build();
}

}  // namespace storage::bindings
