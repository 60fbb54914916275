#pragma once
// Four values a scene object carries for the scripts; they come from scene and template data.
#include <cstdint>
#include <string>

#include "engine/core/component.h"

class CommonUserData : public engine::Behaviour {
public:
    const std::string& get_strValue() const { return strValue; }
    void set_strValue(std::string v) { strValue = std::move(v); }
    int32_t get_intValue() const { return intValue; }
    void set_intValue(int32_t v) { intValue = v; }
    int32_t get_xIndex() const { return xIndex; }
    void set_xIndex(int32_t v) { xIndex = v; }
    int32_t get_yIndex() const { return yIndex; }
    void set_yIndex(int32_t v) { yIndex = v; }

    std::string strValue;
    int32_t intValue = 0;
    int32_t xIndex = 0;
    int32_t yIndex = 0;
};
