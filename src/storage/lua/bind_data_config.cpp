// DataConfig: configuration tables; rows arrive as Lua arrays of texts.
#include "lua/bind/bind.h"
#include "storage/config/data_config.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"

namespace storage::bindings {

// LoadDataTxt and CreateDataConfig are static, so scripts call them on the class table; the other
// three need a DataConfig object. The null second argument means no base class, where the
// behaviours pass "Behaviour".
lua::bind::BindingClass BindDataConfig() {
    return lua::bind::ClassBuilder<DataConfig>("DataConfig", nullptr)
        .Static<&DataConfig::LoadDataTxt>("LoadDataTxt")
        .Static<&DataConfig::CreateDataConfig>("CreateDataConfig")
        .Method<&DataConfig::GetCount>("GetCount")
        .Method<&DataConfig::GetFullDataByIndex>("GetFullDataByIndex")
        .Method<&DataConfig::GetFullDataByColumnName>("GetFullDataByColumnName")
        .Build();
}

}  // namespace storage::bindings
