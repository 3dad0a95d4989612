/*
 * Turns date literals into civil dates and date-times by consuming a shrinking view of the text,
 * and writes such values back. Both public parsers go through parse_text, which runs the date,
 * time, offset and annotation readers in that order; each takes `rest` by reference, removes what
 * it accepted and leaves the remainder to the next. A reader that meets a fault returns a message,
 * usually wrapped with the component and the quoted text it was reading. Leftover input and a Zulu
 * offset are refused only at the end.
 */
#include "zinth_client/civil_time.hpp"

#include <cstdio>

#include "codec/read_error.hpp"

namespace zinth_client {

namespace {

using Failure = std::unexpected<std::string>;

// Plain ints, as read_component returns them; combine narrows them once their ranges are checked.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    uint32_t nanosecond = 0;
};

// For a text without a time part, `time` keeps its zeros, which is how a date alone becomes
// midnight.
struct ParsedText {
    CivilDate date;
    TimeOfDay time;
    bool zulu = false;
};

std::string quoted(std::string_view text) {
    std::string out;
    codec::append_debug_quoted(out, text);
    return out;
}

// One byte as it stands in a message: printable ASCII as itself, the rest escaped.
std::string byte_text(char ch) {
    // Unsigned, so that a byte such as 0xe9 prints as \xe9; a negative char would be sign-extended
    // to eight hex digits and overrun the escape.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\'':
            return "\\'";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        default:
            break;
    }
    if (c >= 0x20 && c < 0x7f) return std::string(1, ch);
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    return buf;
}

// A plain range test, independent of locale and defined for negative char values, unlike
// std::isdigit.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool starts_with(std::string_view text, char c) {
    return !text.empty() && text.front() == c;
}

std::string range_phrase(std::string_view parameter, int64_t value, int64_t low, int64_t high) {
    return "parameter '" + std::string(parameter) + "' with value " + std::to_string(value) +
           " is not in the required range of " + std::to_string(low) + "..=" + std::to_string(high);
}

// Reads exactly `width` digits of the component `name` ("a two digit integer" etc.).
std::expected<int64_t, std::string> read_digits(std::string_view& rest, size_t width,
                                                std::string_view name, std::string_view end_message,
                                                std::string_view width_words) {
    // Length is tested before content, so "2x" read as a four digit year reports the end of input,
    // not the bad digit. `rest` moves only on success.
    if (rest.size() < width) return Failure(std::string(end_message));
    std::string_view part = rest.substr(0, width);
    int64_t n = 0;
    for (char c : part) {
        if (!is_digit(c)) {
            return Failure("failed to parse " + quoted(part) + " as " + std::string(name) + " (" +
                           std::string(width_words) + "): invalid digit, expected 0-9 but got " +
                           byte_text(c));
        }
        // Cannot overflow: the widths used here are 2, 4 and 6.
        n = n * 10 + (c - '0');
    }
    rest.remove_prefix(width);
    return n;
}

// A two-digit component within [low, high]. A leap second (60) reads as 59.
std::expected<int, std::string> read_component(std::string_view& rest, std::string_view name,
                                               int low, int high, bool leap_second = false) {
    std::string end_message =
        "expected two digit " + std::string(name) + ", but found end of input";
    auto n = read_digits(rest, 2, name, end_message, "a two digit integer");
    if (!n) return Failure(std::move(n.error()));
    // Returns `high`, which is 59 for seconds; 61 still falls through to the range error.
    if (leap_second && *n == 60) return high;
    if (*n < low || *n > high)
        return Failure(std::string(name) + " is not valid: " + range_phrase(name, *n, low, high));
    return static_cast<int>(*n);
}

// A sign switches the year from four digits to exactly six: "2024" and "+002024" both give 2024,
// "-000044" gives -44.
std::expected<int, std::string> read_year(std::string_view& rest) {
    int sign = 0;
    if (starts_with(rest, '+') || starts_with(rest, '-')) {
        sign = rest.front() == '+' ? 1 : -1;
        rest.remove_prefix(1);
    }
    if (sign == 0) {
        auto year = read_digits(rest, 4, "year",
                                "expected four digit year (or leading sign for six digit year), "
                                "but found end of input",
                                "a four digit integer");
        if (!year) return Failure(std::move(year.error()));
        return static_cast<int>(*year);
    }
    auto year = read_digits(rest, 6, "year",
                            "expected six digit year (because of a leading sign), but found end "
                            "of input",
                            "a six digit integer");
    if (!year) return Failure(std::move(year.error()));
    // Six digits can reach 999999, so the magnitude is bounded here; the sign is put back for the
    // message, and "-012345" is reported as -12345.
    if (*year > 9999) {
        return Failure("year is not valid: " +
                       range_phrase("year", sign * static_cast<int64_t>(*year), -9999, 9999));
    }
    if (*year == 0 && sign < 0) {
        return Failure(
            "year zero must be written without a sign or a positive sign, but not a negative "
            "sign");
    }
    return static_cast<int>(sign * *year);
}

std::expected<CivilDate, std::string> read_date(std::string_view& rest) {
    // `start` keeps the whole view so that the consumed part can be quoted once `rest` has moved
    // on.
    const std::string_view start = rest;
    const std::string original = quoted(rest);
    auto fail = [&](std::string_view what, const std::string& cause) {
        return Failure("failed to parse " + std::string(what) + " in date " + original + ": " +
                       cause);
    };
    auto year = read_year(rest);
    if (!year) return fail("year", year.error());
    // The byte after the year picks the form for the whole date: "2024-03-05" or "20240305".
    // Mixtures such as "202403-05" and "2024-0305" are refused below.
    bool extended = starts_with(rest, '-');
    if (extended) rest.remove_prefix(1);
    auto month = read_component(rest, "month", 1, 12);
    if (!month) return fail("month", month.error());

    const std::string separator = "failed to parse separator after month: ";
    if (!extended && starts_with(rest, '-')) {
        return Failure(separator +
                       "expected no separator after month since none was found after the "
                       "year, but found a '-' separator");
    }
    if (extended) {
        if (rest.empty())
            return Failure(separator + "expected '-' separator, but found end of input");
        if (rest.front() != '-') {
            return Failure(separator + "expected '-' separator, but found \"" +
                           byte_text(rest.front()) + "\" instead");
        }
        rest.remove_prefix(1);
    }
    auto day = read_component(rest, "day", 1, 31);
    if (!day) return fail("day", day.error());
    // The day passed the general 1 to 31 check; the month's own length comes second because it
    // needs year and month. "2023-02-29" fails here with the range 1..=28. The month is already
    // within 1 to 12, as days_in_month requires.
    int last = days_in_month(*year, *month);
    if (*day > last) {
        std::string_view text = start.substr(0, start.size() - rest.size());
        return Failure("date parsed from " + quoted(text) +
                       " is not valid: " + range_phrase("day", *day, 1, last));
    }
    return CivilDate{static_cast<int16_t>(*year), static_cast<uint8_t>(*month),
                     static_cast<uint8_t>(*day)};
}

// Minutes and seconds are optional: "10", "10:30" and "10:30:15" all read, with missing parts left
// at zero.
std::expected<TimeOfDay, std::string> read_time(std::string_view& rest) {
    const std::string original = quoted(rest);
    auto fail = [&](std::string_view what, const std::string& cause) {
        return Failure("failed to parse " + std::string(what) + " in time " + original + ": " +
                       cause);
    };
    TimeOfDay time;
    auto hour = read_component(rest, "hour", 0, 23);
    if (!hour) return fail("hour", hour.error());
    time.hour = *hour;
    // The byte after the hour sets the form: "10:30:15" or "103015".
    const bool extended = starts_with(rest, ':');
    // Tells whether another component follows. In the colon form it consumes the colon, which
    // commits the caller: "10:" is then an error for a missing minute. In the compact form it only
    // looks ahead for two digits, so in "10Z" the letter is left for read_offset.
    auto next_part = [&] {
        if (!extended) return rest.size() >= 2 && is_digit(rest[0]) && is_digit(rest[1]);
        if (!starts_with(rest, ':')) return false;
        rest.remove_prefix(1);
        return true;
    };
    if (!next_part()) return time;
    auto minute = read_component(rest, "minute", 0, 59);
    if (!minute) return fail("minute", minute.error());
    time.minute = *minute;
    if (!next_part()) return time;
    auto second = read_component(rest, "second", 0, 59, true);
    if (!second) return fail("second", second.error());
    time.second = *second;

    // Reached only after seconds, so in "10:30.5" the ".5" stays unread and parse_text refuses it.
    if (!starts_with(rest, '.') && !starts_with(rest, ',')) return time;
    rest.remove_prefix(1);
    size_t count = 0;
    uint32_t fraction = 0;
    // Nine digits at most, which fits uint32_t. A tenth digit stays in `rest` and ends as unparsed
    // input.
    while (count < 9 && count < rest.size() && is_digit(rest[count])) {
        fraction = fraction * 10 + static_cast<uint32_t>(rest[count] - '0');
        ++count;
    }
    if (count == 0) {
        return fail("fractional nanoseconds",
                    "found decimal after seconds component, but did not find any decimal digits "
                    "after decimal");
    }
    rest.remove_prefix(count);
    // Scales to nanoseconds: ".25" reads as 25 with count 2, and seven multiplications give
    // 250000000.
    for (size_t i = count; i < 9; ++i) fraction *= 10;
    time.nanosecond = fraction;
    return time;
}

// A numeric offset (sign, hours, optional minutes and seconds) is checked and dropped;
// returns whether the offset was the Zulu letter.
std::expected<bool, std::string> read_offset(std::string_view& rest) {
    if (starts_with(rest, 'Z') || starts_with(rest, 'z')) {
        rest.remove_prefix(1);
        return true;
    }
    if (!starts_with(rest, '+') && !starts_with(rest, '-')) return false;
    const std::string original = quoted(rest);
    rest.remove_prefix(1);
    auto fail = [&](std::string_view what, const std::string& cause) {
        return Failure("failed to parse " + std::string(what) + " in UTC numeric offset " +
                       original + ": " + cause);
    };
    auto hours = read_component(rest, "hours", 0, 23);
    if (!hours) return fail("hours", hours.error());
    const bool extended = starts_with(rest, ':');
    // Same two forms as the time: "+02:30" or "+0230", each part optional. A consumed colon must
    // be followed by two digits.
    for (std::string_view part : {"minutes", "seconds"}) {
        if (extended) {
            if (!starts_with(rest, ':')) break;
            rest.remove_prefix(1);
        } else if (rest.size() < 2 || !is_digit(rest[0]) || !is_digit(rest[1])) {
            break;
        }
        // Only the range check matters; the value is dropped and the clock time is not shifted by
        // the offset.
        auto value = read_component(rest, part, 0, 59);
        if (!value) return fail(part, value.error());
    }
    return false;
}

bool annotation_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("/_-+.=").find(c) != std::string_view::npos;
}

// Bracketed annotations ("[Europe/Paris]", "[u-ca=iso8601]", "[!...]") are checked and dropped.
std::expected<void, std::string> read_annotations(std::string_view& rest) {
    // Takes any number of annotations in a row. Only the characters are checked, not whether a
    // zone or key exists, so "[Nowhere/Land]" passes while "[]" and "[!]" are refused.
    while (starts_with(rest, '[')) {
        size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return Failure("failed to parse annotation " + quoted(rest) +
                           ": expected closing ']', but found end of input");
        }
        std::string_view content = rest.substr(1, close - 1);
        if (starts_with(content, '!')) content.remove_prefix(1);
        const std::string context =
            "failed to parse annotation " + quoted(rest.substr(0, close + 1));
        if (content.empty())
            return Failure(context + ": expected a time zone name or a key and value");
        for (char c : content) {
            if (!annotation_char(c))
                return Failure(context + ": invalid character " + byte_text(c) + " in annotation");
        }
        rest.remove_prefix(close + 1);
    }
    return {};
}

// The narrowing casts lose nothing, since the readers have bounded each part.
CivilDateTime combine(const ParsedText& parsed) {
    return CivilDateTime{parsed.date, static_cast<uint8_t>(parsed.time.hour),
                         static_cast<uint8_t>(parsed.time.minute),
                         static_cast<uint8_t>(parsed.time.second), parsed.time.nanosecond};
}

// `datetime` changes only the wording of messages; both kinds accept and refuse the same texts.
std::expected<ParsedText, std::string> parse_text(std::string_view text, bool datetime) {
    std::string_view rest = text;
    ParsedText parsed;
    auto date = read_date(rest);
    if (!date) return Failure(std::move(date.error()));
    parsed.date = *date;
    // An offset is looked for only after a time, so the "Z" of "2024-03-05Z" ends as unparsed
    // input. The separator commits to a time: "2024-03-05T" fails for want of an hour.
    if (starts_with(rest, 'T') || starts_with(rest, 't') || starts_with(rest, ' ')) {
        rest.remove_prefix(1);
        auto time = read_time(rest);
        if (!time) return Failure(std::move(time.error()));
        parsed.time = *time;
        auto zulu = read_offset(rest);
        if (!zulu) return Failure(std::move(zulu.error()));
        parsed.zulu = *zulu;
    }
    auto annotations = read_annotations(rest);
    if (!annotations) return Failure(std::move(annotations.error()));
    if (!rest.empty()) {
        std::string value =
            datetime ? format_civil_datetime(combine(parsed)) : format_civil_date(parsed.date);
        return Failure("parsed value '" + value + "', but unparsed input " + quoted(rest) +
                       " remains (expected no unparsed input)");
    }
    // Z marks an absolute instant, which has no civil date without a zone, so even a date-only
    // parse refuses it. Coming last, this lets faults in annotations or trailing text be reported
    // first.
    if (parsed.zulu) {
        const char* kind = datetime ? "civil datetime" : "civil date";
        return Failure(std::string("cannot parse ") + kind +
                       " from string with a Zulu offset, parse as an absolute instant and "
                       "convert to a " +
                       kind + " instead");
    }
    return parsed;
}

}  // namespace

// Also holds for negative years, as the remainder of an exact multiple is zero whatever the sign.
// 2000 is a leap year, 1900 is not.
bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12: it indexes the table unchecked.
int days_in_month(int year, int month) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return DAYS[month - 1];
}

// The time is discarded, but a malformed one still fails the parse.
std::expected<CivilDate, std::string> parse_civil_date(std::string_view text) {
    auto parsed = parse_text(text, false);
    if (!parsed) return Failure(std::move(parsed.error()));
    return parsed->date;
}

std::expected<CivilDateTime, std::string> parse_civil_datetime(std::string_view text) {
    auto parsed = parse_text(text, true);
    if (!parsed) return Failure(std::move(parsed.error()));
    return combine(*parsed);
}

std::string format_civil_date(const CivilDate& date) {
    char buf[32];
    if (date.year >= 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
    } else {
        // Negative years take a sign and six digits, the form read_year accepts back: -44 gives
        // "-000044".
        std::snprintf(buf, sizeof buf, "-%06d-%02d-%02d", -date.year, date.month, date.day);
    }
    return buf;
}

std::string format_civil_datetime(const CivilDateTime& dt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
    std::string out = format_civil_date(dt.date) + buf;
    if (dt.nanosecond != 0) {
        std::snprintf(buf, sizeof buf, ".%09u", dt.nanosecond);
        std::string_view fraction(buf);
        // Drops trailing zeros: ".250000000" becomes ".25". The nonzero check above guarantees
        // that a digit remains after the point.
        out.append(fraction.substr(0, fraction.find_last_not_of('0') + 1));
    }
    return out;
}

}  // namespace zinth_client
