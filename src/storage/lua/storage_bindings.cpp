/*
 * Collects the storage class bindings into the register, in list order, and passes component
 * registration on to RegisterStorageComponents.
 */
#include "storage/lua/storage_bindings.h"

#include "storage/native/storage_registration.h"

void AddStorageBindings(Lua_Register& bindings) {
    using namespace storage::bindings;
    for (auto* bind : {&BindByteArray, &BindCommonUserData, &BindDataConfig, &BindDatabaseManger,
                       &BindSqlCipherConnection, &BindSystemAndVimbra})
        bindings.Add(bind());
}

void StorageModule::RegisterTypes() { RegisterStorageComponents(); }
