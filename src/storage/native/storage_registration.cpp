/*
 * Makes the storage behaviours known to the engine's type registry, each under its own class name.
 * StorageModule::RegisterTypes runs it, separately from the Lua bindings.
 */
#include "storage/native/storage_registration.h"

#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "storage/io/common_user_data.h"
#include "storage/io/ec_io_helper.h"
#include "storage/io/ec_thread_manager.h"
#include "storage/native/system_and_vimbra.h"
#include "storage/sqlcipher/database_manger.h"
#include "storage/sqlcipher/sql_cipher_connection.h"
#include "storage/sqlcipher/sql_db_deduction.h"

void RegisterStorageComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<SqlCipherConnection>("SqlCipherConnection");
    TypeRegistry::Register<DatabaseManger>("DatabaseManger");
    TypeRegistry::Register<SQLDBDeduction>("SQLDBDeduction");
    TypeRegistry::Register<SystemAndVimbra>("SystemAndVimbra");
    TypeRegistry::Register<ECThreadManager>("ECThreadManager");
    TypeRegistry::Register<ECIOHelper>("ECIOHelper");
    // These field names are also listed in BindCommonUserData for the scripts. The two lists are
    // independent, so a new field must be added to both to be visible on both sides.
    TypeRegistry::Register<CommonUserData>("CommonUserData")
        .Field("strValue", &CommonUserData::strValue)
        .Field("intValue", &CommonUserData::intValue)
        .Field("xIndex", &CommonUserData::xIndex)
        .Field("yIndex", &CommonUserData::yIndex);
}
