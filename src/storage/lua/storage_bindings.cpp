#include "storage/lua/storage_bindings.h"

void RegisterStorageBindings() {
    using namespace storage::bindings;
    for (auto* bind : {&BindByteArray, &BindCommonUserData, &BindDataConfig, &BindDatabaseManger,
                       &BindSqlCipherConnection, &BindSystemAndVimbra})
        Lua_Register::Add(bind());
    ProvideStorageGameUtil();
}
