#include "storage/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace storage {
namespace {

void StripFractionZeros(std::string& digits) {
    const auto dot = digits.find('.');
    if (dot == std::string::npos) return;
    size_t end = digits.size();
    while (end > dot + 1 && digits[end - 1] == '0') --end;
    if (end == dot + 1) --end;
    digits.resize(end);
}

}  // namespace

std::string FormatFloatGeneral(float value) {
    const double v = value;
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return std::signbit(v) ? "-0" : "0";

    // Seven significant digits in scientific form give the rounded mantissa and the exponent.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6E", v);
    char* e = std::strchr(buf, 'E');
    const int exponent = std::atoi(e + 1);
    if (exponent < -5 || exponent >= 7) {
        std::string mantissa(buf, e);
        StripFractionZeros(mantissa);
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return mantissa + exp;
    }
    // Fixed form: rebuild from the rounded mantissa so rounding happens once.
    const double rounded = std::strtod(buf, nullptr);
    const int decimals = 6 - exponent;
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, rounded);
    std::string text(buf);
    StripFractionZeros(text);
    return text;
}

}  // namespace storage
