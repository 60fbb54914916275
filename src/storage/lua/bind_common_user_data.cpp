// CommonUserData: four values a scene object carries for the scripts.
#include "lua/bind/bind.h"
#include "storage/io/common_user_data.h"
#include "storage/lua/storage_bindings.h"
#include "storage/lua/storage_names.h"

namespace storage::bindings {

lua::bind::BindingClass BindCommonUserData() {
    using C = CommonUserData;
    return lua::bind::ClassBuilder<C>("CommonUserData", "Behaviour")
        .Field<&C::strValue>("strValue")
        .Field<&C::intValue>("intValue")
        .Field<&C::xIndex>("xIndex")
        .Field<&C::yIndex>("yIndex")
        .Build();
}

}  // namespace storage::bindings
