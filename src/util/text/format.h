#pragma once
// Composite formatting: "{index[,alignment][:format]}" placeholders, "{{" and "}}" for braces.
// Arguments are numbers (integers keep their width for hexadecimal), texts, booleans ("True",
// "False") or null (empty text). Number formats: none/G (general), F, N, D, X/x, E, P, R with an
// optional precision ("F2", "x02"), and the custom digit patterns "0", "#", ".", "," with plain
// text before or after ("00", "#,##0.00", "0.0%"). A bad placeholder, an index without an
// argument or a format that does not fit the argument is a failure, never an exception.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "util/text/number.h"

namespace util::text {

class FormatArg {
public:
    enum class Kind { Null, Int, UInt, Double, Float, Bool, Text };

    FormatArg() = default;
    FormatArg(std::nullptr_t) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                 !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
    FormatArg(T value) : bits_(static_cast<std::uint8_t>(sizeof(T) * 8)) {
        if constexpr (std::is_signed_v<T>) value_ = static_cast<std::int64_t>(value);
        else value_ = static_cast<std::uint64_t>(value);
    }
    FormatArg(bool value) : value_(value) {}
    FormatArg(float value) : value_(value) {}
    FormatArg(double value) : value_(value) {}
    FormatArg(char value) : value_(std::string(1, value)) {}
    FormatArg(const char* value) : value_(std::string(value ? value : "")) {}
    FormatArg(std::string_view value) : value_(std::string(value)) {}
    FormatArg(std::string value) : value_(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // Width in bits of an integer argument (8, 16, 32 or 64).
    int bits() const { return bits_; }

    std::int64_t asInt() const { return std::get<std::int64_t>(value_); }
    std::uint64_t asUInt() const { return std::get<std::uint64_t>(value_); }
    double asDouble() const { return std::get<double>(value_); }
    float asFloat() const { return std::get<float>(value_); }
    bool asBool() const { return std::get<bool>(value_); }
    const std::string& asText() const { return std::get<std::string>(value_); }

    // The argument in the general format ("3", "0.5", "True", the text itself).
    std::string ToString() const;

private:
    std::variant<std::monostate, std::int64_t, std::uint64_t, double, float, bool, std::string> value_;
    std::uint8_t bits_ = 64;
};

struct FormatResult {
    bool ok = false;
    std::string text;   // the formatted text when ok
    std::string error;  // what went wrong otherwise
    explicit operator bool() const { return ok; }
};

FormatResult Format(std::string_view format, std::span<const FormatArg> args,
                    const NumberFormat& numbers = NumberFormat::Invariant());
FormatResult Format(std::string_view format, std::initializer_list<FormatArg> args,
                    const NumberFormat& numbers = NumberFormat::Invariant());

// Appends the formatted text; on failure `out` is left as it was and `error` (if given) says why.
bool AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args,
                  const NumberFormat& numbers = NumberFormat::Invariant(), std::string* error = nullptr);

// One argument with a format ("F2", "x02", "" for general) and an alignment (0 for none).
bool AppendFormatted(std::string& out, const FormatArg& arg, std::string_view format, int alignment = 0,
                     const NumberFormat& numbers = NumberFormat::Invariant(), std::string* error = nullptr);

// For templates written in code (log lines): the formatted text, or the template unchanged when it
// does not format.
template <class... A>
std::string FormatText(std::string_view format, A&&... args) {
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(std::forward<A>(args))...};
    FormatResult result = Format(format, std::span<const FormatArg>(list));
    return result.ok ? std::move(result.text) : std::string(format);
}

}  // namespace util::text
