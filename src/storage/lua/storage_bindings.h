#pragma once
// The Lua bindings of the storage classes: SqlCipherConnection, DatabaseManger, SystemAndVimbra,
// DataConfig, ByteArray and CommonUserData (globals mtN, mtpN and the class table N of each).
//
// StorageModule is storage as a shell module ("storage"): the storage component types
// (RegisterStorageComponents, storage/native/storage_registration.h) and these six classes, which
// come after the engine bindings (the behaviours link to mtpBehaviour), and GameUtil.WriteStringAsync.
//
// What the scripts see beyond the plain member lists:
//   - a database handle from SqlCipherConnection.Open is an opaque userdata (nil when the library
//     produced none); SqlCipherConnection.Close(h) closes it and makes it behave as no handle from
//     then on; a handle the scripts drop without closing is closed when Lua collects it;
//   - JSON results (__ExecuteQuery, DatabaseManger's table and row results) arrive as Lua tables:
//     arrays at keys 1 to n, objects keyed by member name, every value a string;
//     SqlCipherConnection.ExecuteQuery gives the JSON text itself;
//   - ByteArray.ByteArray(s) makes a byte array from a Lua string or a table of byte values;
//     bytes:ToLuaString() gives the raw bytes back as a string;
//   - SqlCipherConnection.ExecuteInsertBlob_2(h, sql, bytes) binds a ByteArray to parameter 1 and
//     SqlCipherConnection.ExecuteBlobQuery_2(h, sql) returns the last blob cell as a ByteArray
//     (nil when there is none): the in-memory overloads of the file-based members.
#include "lua/bind/lua_register.h"
#include "lua/module/shell_module.h"

namespace storage::bindings {

lua::bind::BindingClass BindByteArray();
lua::bind::BindingClass BindCommonUserData();
lua::bind::BindingClass BindDataConfig();
lua::bind::BindingClass BindDatabaseManger();
lua::bind::BindingClass BindSqlCipherConnection();
lua::bind::BindingClass BindSystemAndVimbra();

// GameUtil.WriteStringAsync, on ECThreadManager, and the file functions (ProvideFileGameUtil).
void ProvideStorageGameUtil(GameUtilTable& table);
// GetUserFilesDirectory, IsExistDirectory, CreateDirectory, DeleteDirectoryOrFile, IsExistFile,
// CopyFile, GetFileBytes, GetFileTxt, GetAllFileAndDirectory, WriteStringToFile (gameutil_files.cpp).
void ProvideFileGameUtil(GameUtilTable& table);

}  // namespace storage::bindings

// Adds the six classes, in the order of the binding list.
void AddStorageBindings(Lua_Register& bindings);

class StorageModule final : public ShellModule {
public:
    std::string_view Name() const override { return "storage"; }
    void RegisterTypes() override;
    void RegisterBindings(Lua_Register& bindings) override { AddStorageBindings(bindings); }
    void ProvideGameUtil(GameUtilTable& table) override { storage::bindings::ProvideStorageGameUtil(table); }
};
