#pragma once
// The base of the UI components (graphics, controls, layout, masks, scalers): a Behaviour that is
// "active" while it is enabled on an active object. Registered as the abstract type "UIBehaviour",
// so GetComponent("UIBehaviour") finds any of them.
#include "engine/core/component.h"

namespace engine {

class UIBehaviour : public Behaviour {
public:
    bool IsActive() const { return isActiveAndEnabled(); }
};

}  // namespace engine
