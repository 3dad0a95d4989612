// RFC 3339 date-time texts: a strict reader (stored expiry times), a lenient reader with
// exact fault messages (timestamps of server answers), and writers in UTC.
#pragma once

#include <chrono>
#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zinth_commons {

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

// The RFC 3339 date and time as servers write it, read with these allowances: 'T', 't' or a
// space between date and time; whitespace before the offset; the offset "Z", "z", "UTC" in
// any letter case, or a sign ('+', '-' or U+2212) with two-digit hours and minutes and any
// run of ':' and whitespace between them; trailing whitespace. Fraction digits past the
// ninth are dropped. A leap second (":60") reads as the first second of the next minute.
// Faults are one of: "input is out of range" (a field or the offset beyond its range, a day
// the month lacks), "input contains invalid characters" (also a wrong separator),
// "premature end of input" (also a missing offset), "trailing input".
std::expected<Instant, std::string> read_rfc3339(std::string_view text);

// How the UTC offset is written.
enum class UtcSuffix { Zulu, Offset };  // "Z" or "+00:00"

// The instant in UTC: "YYYY-MM-DDTHH:MM:SS", then, when the nanoseconds are not zero, 3, 6 or
// 9 fraction digits as they need, then the suffix. Instants outside the years 0 to 9999 are
// clamped to the nearest end.
std::string format_rfc3339(Instant instant, UtcSuffix suffix = UtcSuffix::Zulu);

// The last second that RFC 3339 text can hold: 9999-12-31T23:59:59.
inline constexpr std::chrono::sys_seconds LAST_RFC3339_SECOND =
    std::chrono::sys_days(std::chrono::year(9999) / std::chrono::December / 31) +
    std::chrono::seconds(86399);

}  // namespace zinth_commons
