#pragma once

// printf-style formatting of interface texts, independent of the process locale.
//
// Directives: "%%", "%@" (a text or any argument's description), the integer conversions
// d i u o x X with the length modifiers hh h l ll q z t j, the floating conversions f F e E g G,
// "%c"/"%C" (a code point) and "%s"/"%S" (a text), with the flags "-+ #0", a width and a
// precision. "%n$…" takes the n-th argument (1-based), so a translation can reorder them.
// A missing argument formats as the empty text (or 0), an argument of another kind is
// converted, and an unknown directive is copied as it stands: a bad format never crashes.
// Pure functions: safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class MVFormatArgument {
public:
    using Storage = std::variant<std::string, int64_t, uint64_t, double>;

    MVFormatArgument(std::string value)
        : m_storage(std::move(value))
    {
    }
    MVFormatArgument(std::string_view value)
        : m_storage(std::string(value))
    {
    }
    MVFormatArgument(const char* value)
        : m_storage(std::string(value != nullptr ? value : ""))
    {
    }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) MVFormatArgument(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            m_storage = static_cast<int64_t>(value);
        } else {
            m_storage = static_cast<uint64_t>(value);
        }
    }
    MVFormatArgument(bool value)
        : m_storage(static_cast<int64_t>(value ? 1 : 0))
    {
    }
    MVFormatArgument(double value)
        : m_storage(value)
    {
    }
    MVFormatArgument(float value)
        : m_storage(static_cast<double>(value))
    {
    }

    const Storage& storage() const { return m_storage; }

private:
    Storage m_storage;
};

// Formats `format` with `arguments`.
std::string MVFormatString(std::string_view format, std::span<const MVFormatArgument> arguments);

template <typename... Arguments> std::string MVFormatStringWith(std::string_view format, const Arguments&... arguments)
{
    const MVFormatArgument list[] = {MVFormatArgument(arguments)..., MVFormatArgument(int64_t{0})};
    return MVFormatString(format, std::span<const MVFormatArgument>(list, sizeof...(Arguments)));
}

// One directive of a format as the argument it consumes: its 0-based argument index (-1 for
// "%%") and its length modifier with its conversion ("ld", "lu", "@", "%"). Flags, width,
// precision and the position prefix are left out, so "%2$ld" and "%ld" in second place agree.
struct MVFormatDirective {
    int64_t argumentIndex = -1;
    std::string conversion;
    bool operator==(const MVFormatDirective&) const = default;
    auto operator<=>(const MVFormatDirective&) const = default;
};

// The directives of a format in the order they appear.
std::vector<MVFormatDirective> MVFormatDirectives(std::string_view format);
