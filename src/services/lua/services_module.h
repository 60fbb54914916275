#pragma once
// The shell's services as a shell module ("services"): the ECTimerManager component type and the
// static classes ExpandUtils (scene-graph helpers and the date functions) and DataTimeInterface.
#include "lua/module/shell_module.h"

namespace services {

// Adds ExpandUtils and DataTimeInterface.
void AddServicesBindings(Lua_Register& bindings);

class ServicesModule final : public ShellModule {
public:
    std::string_view Name() const override { return "services"; }
    void RegisterTypes() override;
    void RegisterBindings(Lua_Register& bindings) override { AddServicesBindings(bindings); }
};

}  // namespace services
