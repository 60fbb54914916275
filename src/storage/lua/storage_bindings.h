#pragma once
// The Lua bindings of the storage classes: SqlCipherConnection, DatabaseManger, SystemAndVimbra,
// DataConfig, ByteArray and CommonUserData (globals mtN, mtpN and the class table N of each).
//
// RegisterStorageBindings() adds them to Lua_Register; call it once at start-up, before
// LuaState::RegisterCSFuncs() (with the engine bindings, which link the behaviours to
// mtpBehaviour). The storage components themselves are RegisterStorageComponents()
// (storage/native/storage_registration.h).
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

namespace storage::bindings {

lua::bind::BindingClass BindByteArray();
lua::bind::BindingClass BindCommonUserData();
lua::bind::BindingClass BindDataConfig();
lua::bind::BindingClass BindDatabaseManger();
lua::bind::BindingClass BindSqlCipherConnection();
lua::bind::BindingClass BindSystemAndVimbra();

// Connects GameUtil.WriteStringAsync to ECThreadManager (before GameUtil is registered).
void ProvideStorageGameUtil();

}  // namespace storage::bindings

// Adds the six classes to Lua_Register, in the order of the binding list, and provides the
// storage's GameUtil functions.
void RegisterStorageBindings();
