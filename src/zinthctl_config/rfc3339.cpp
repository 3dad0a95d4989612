#include "zinthctl_config/rfc3339.hpp"

#include <fmt/core.h>

namespace zinthctl_config {
namespace {

using namespace std::chrono;

// Reads exactly `count` digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, size_t& pos, size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, size_t& pos, std::string_view choices) {
    if (pos >= text.size() || choices.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

constexpr sys_seconds FIRST_SECOND = sys_days(year(0) / January / 1);

}  // namespace

Instant Instant::from(system_clock::time_point time) {
    auto whole = floor<std::chrono::seconds>(time);
    return Instant{whole, duration_cast<nanoseconds>(time - whole)};
}

std::optional<Instant> parse_rfc3339(std::string_view text) {
    size_t pos = 0;
    auto y = digits(text, pos, 4);
    if (!y || !expect(text, pos, "-")) return std::nullopt;
    auto mo = digits(text, pos, 2);
    if (!mo || !expect(text, pos, "-")) return std::nullopt;
    auto d = digits(text, pos, 2);
    if (!d || !expect(text, pos, "Tt ")) return std::nullopt;
    auto h = digits(text, pos, 2);
    if (!h || !expect(text, pos, ":")) return std::nullopt;
    auto mi = digits(text, pos, 2);
    if (!mi || !expect(text, pos, ":")) return std::nullopt;
    auto s = digits(text, pos, 2);
    if (!s) return std::nullopt;

    year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                        day(static_cast<unsigned>(*d))};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;

    nanoseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t start = pos;
        int64_t scale = 100000000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += nanoseconds((text[pos] - '0') * scale);
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }

    minutes offset{0};
    if (expect(text, pos, "Zz")) {
        // UTC
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        auto oh = digits(text, pos, 2);
        if (!oh || !expect(text, pos, ":")) return std::nullopt;
        auto om = digits(text, pos, 2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        offset = minutes(sign * (*oh * 60 + *om));
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    sys_seconds whole = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - offset;
    return Instant{whole, fraction};
}

std::string format_rfc3339(Instant instant) {
    if (instant.seconds < FIRST_SECOND) instant = Instant{FIRST_SECOND, nanoseconds(0)};
    if (instant.seconds > LAST_RFC3339_SECOND) {
        instant = Instant{LAST_RFC3339_SECOND, nanoseconds(999999999)};
    }

    sys_days day_start = floor<days>(instant.seconds);
    year_month_day date(day_start);
    hh_mm_ss<seconds> time(instant.seconds - day_start);
    int64_t nanos = instant.fraction.count();

    std::string fraction;
    if (nanos % 1000000 == 0 && nanos != 0) {
        fraction = fmt::format(".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0 && nanos != 0) {
        fraction = fmt::format(".{:06}", nanos / 1000);
    } else if (nanos != 0) {
        fraction = fmt::format(".{:09}", nanos);
    }
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", int(date.year()),
                       unsigned(date.month()), unsigned(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), fraction);
}

}  // namespace zinthctl_config
