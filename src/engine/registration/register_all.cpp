#include "engine/registration/register_all.h"

#include "engine/core/type_registry.h"

namespace engine {

void RegisterEngineTypes() {
    RegisterCoreComponents();
}

}  // namespace engine
