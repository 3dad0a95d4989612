// RFC 3339 date-time texts: reading with any offset, writing in UTC with "+00:00".
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace zinthctl_config {

// An instant as whole seconds and nanoseconds (0 to 999999999): wide enough for the years
// 0 to 9999 at full precision, which 64-bit nanoseconds since 1970 are not.
struct Instant {
    std::chrono::sys_seconds seconds;
    std::chrono::nanoseconds fraction{0};

    static Instant from(std::chrono::system_clock::time_point time);
    auto operator<=>(const Instant&) const = default;
};

// "YYYY-MM-DD" then 'T', 't' or ' ', "HH:MM:SS", an optional fraction, then 'Z', 'z' or
// "+HH:MM" / "-HH:MM". None when the text is anything else.
std::optional<Instant> parse_rfc3339(std::string_view text);

// The instant in UTC: seconds, then 3, 6 or 9 fraction digits as the nanoseconds need,
// then "+00:00". Instants outside the years 0 to 9999 are clamped to the nearest end.
std::string format_rfc3339(Instant instant);

// The last second that RFC 3339 text can hold: 9999-12-31T23:59:59.
inline constexpr std::chrono::sys_seconds LAST_RFC3339_SECOND =
    std::chrono::sys_days(std::chrono::year(9999) / std::chrono::December / 31) +
    std::chrono::seconds(86399);

}  // namespace zinthctl_config
