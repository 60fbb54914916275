#pragma once
// Number texts in the host runtime's general format.
#include <string>

namespace storage {

// A 32-bit float with at most seven significant digits: no trailing zeros, no decimal point for
// integral values, exponent form ("6.389123E+17", "1E-07") when the exponent is below -5 or at
// least 7.
std::string FormatFloatGeneral(float value);

}  // namespace storage
