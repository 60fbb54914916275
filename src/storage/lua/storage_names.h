#pragma once
// Lua class names of the storage types. Bindings of other modules that take or return these types
// include this header.
#include "lua/bind/names.h"

class SqlCipherConnection;
class DatabaseManger;
class SystemAndVimbra;
class DataConfig;
class ByteArray;
class CommonUserData;

ECS_LUA_NAME(SqlCipherConnection, "SqlCipherConnection");
ECS_LUA_NAME(DatabaseManger, "DatabaseManger");
ECS_LUA_NAME(SystemAndVimbra, "SystemAndVimbra");
ECS_LUA_NAME(DataConfig, "DataConfig");
ECS_LUA_NAME(ByteArray, "ByteArray");
ECS_LUA_NAME(CommonUserData, "CommonUserData");
