/*
 * Turns date-time text into an Instant and an Instant back into UTC text. The strict reader moves
 * one index through small helpers and answers nullopt at the first mismatch. The lenient reader
 * drives a Scanner instead, whose first fault travels up through ZINTH_TRY as one of four fixed
 * texts. Both check the fields, subtract the offset to reach UTC and keep the fraction apart from
 * the whole seconds. The writer clamps first and then splits the instant into fields.
 */
#include "zinth_commons/rfc3339.hpp"

#include <fmt/core.h>

#include "zinth_commons/try.hpp"

namespace zinth_commons {
namespace {

using namespace std::chrono;

// Reads exactly `count` digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, size_t& pos, size_t count) {
    // The whole run is measured before the loop indexes it. `pos` moves once every digit has
    // passed, so a failure leaves it where it was.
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

// Takes one character out of `choices`. On a mismatch or at the end `pos` stays, which lets
// parse_rfc3339 try "Zz" and then look for a sign at the same place.
bool expect(std::string_view text, size_t& pos, std::string_view choices) {
    if (pos >= text.size() || choices.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

// Lower clamp of format_rfc3339: before it the year is negative and no longer fits four plain
// digits.
constexpr sys_seconds FIRST_SECOND = sys_days(year(0) / January / 1);

}  // namespace

Instant Instant::from(system_clock::time_point time) {
    // floor rounds towards the past, so the fraction is never negative, even before 1970: -0.25 s
    // becomes -1 s and 750000000 ns.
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
    // ok() rejects month 0 and days the month lacks, such as 2023-02-29. Second 60 passes in any
    // minute and carries into the next one in the sum below.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;

    nanoseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t start = pos;
        // The weight of the first digit in nanoseconds: ".25" gives 200000000 + 50000000. After
        // nine digits the weight is 0, so further digits are consumed without counting.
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

    // Local time minus offset is UTC: 12:00:00+02:00 becomes 10:00:00. An offset can push the
    // result just outside the years 0 to 9999, which format_rfc3339 clamps.
    sys_seconds whole = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - offset;
    return Instant{whole, fraction};
}

namespace {

// The faults of the lenient reader, in the date-time parser's words.
constexpr std::string_view OUT_OF_RANGE = "input is out of range";
constexpr std::string_view INVALID = "input contains invalid characters";
constexpr std::string_view TOO_SHORT = "premature end of input";
constexpr std::string_view TOO_LONG = "trailing input";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII letters only, independent of the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the text left to right; the first fault ends the reading.
class Scanner {
  public:
    // Keeps a view, not a copy: the text must outlive the scanner.
    explicit Scanner(std::string_view text) : text_(text) {}

    // Checks one character at a time, so the fault names what comes first: for two digits "1" is
    // too short, while "1x" has an invalid character.
    std::expected<int, std::string_view> number(size_t count) {
        int value = 0;
        for (size_t i = 0; i < count; ++i) {
            if (at_end()) return std::unexpected(TOO_SHORT);
            if (!is_digit(peek())) return std::unexpected(INVALID);
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }

    // A number of `count` digits no larger than `most`.
    std::expected<int, std::string_view> bounded(size_t count, int least, int most) {
        auto value = number(count);
        // The range is judged once all digits are read, so a month "13" is out of range but a lone
        // "1" is too short.
        if (value && (*value < least || *value > most)) return std::unexpected(OUT_OF_RANGE);
        return value;
    }

    std::expected<void, std::string_view> literal(std::string_view choices) {
        if (at_end()) return std::unexpected(TOO_SHORT);
        if (choices.find(peek()) == std::string_view::npos) return std::unexpected(INVALID);
        ++pos_;
        return {};
    }

    // Digits after the decimal point: at least one, the first nine count.
    std::expected<std::chrono::nanoseconds, std::string_view> fraction() {
        if (at_end()) return std::unexpected(TOO_SHORT);
        if (!is_digit(peek())) return std::unexpected(INVALID);
        int64_t nanos = 0;
        int64_t scale = 100000000;
        while (!at_end() && is_digit(peek())) {
            nanos += (text_[pos_++] - '0') * scale;
            scale /= 10;
        }
        return std::chrono::nanoseconds(nanos);
    }

    // May match nothing and cannot fail, so optional whitespace needs no test before the call.
    void skip(bool (*accept)(char)) {
        while (!at_end() && accept(peek())) ++pos_;
    }

    // "Z", "z", "UTC" in any case, or a signed "HH[run of ':' and whitespace]MM".
    std::expected<std::chrono::minutes, std::string_view> offset() {
        if (at_end()) return std::unexpected(TOO_SHORT);
        char c = peek();
        if (c == 'Z' || c == 'z') {
            ++pos_;
            return std::chrono::minutes(0);
        }
        if (lower(c) == 'u') {
            // `pos_` still stands on the 'u', which the loop reads again. "UT" ends too short,
            // "UTX" is invalid.
            for (char expected : std::string_view("utc")) {
                if (at_end()) return std::unexpected(TOO_SHORT);
                if (lower(text_[pos_++]) != expected) return std::unexpected(INVALID);
            }
            return std::chrono::minutes(0);
        }
        int sign = 0;
        if (c == '+' || c == '-') {
            sign = c == '-' ? -1 : 1;
            ++pos_;
        } else if (text_.substr(pos_).starts_with("\u2212")) {
            sign = -1;
            // U+2212 takes three bytes in UTF-8, so the step is the length of the literal rather
            // than one.
            pos_ += std::string_view("\u2212").size();
        } else {
            return std::unexpected(INVALID);
        }
        ZINTH_TRY_ASSIGN(int hours, number(2));
        // The separator may be missing: "+02:30", "+0230" and "+02 : 30" all give 150 minutes.
        skip([](char x) { return x == ':' || is_space(x); });
        ZINTH_TRY_ASSIGN(int mins, number(2));
        // Tested after both numbers, so "+25" alone is too short and "+25:00" is out of range.
        if (mins > 59 || hours > 23) return std::unexpected(OUT_OF_RANGE);
        return std::chrono::minutes(sign * (hours * 60 + mins));
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // Call only when at_end() is false; there is no bounds check here.
    char peek() const { return text_[pos_]; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The fields in turn; the fault is one of the texts above.
std::expected<Instant, std::string_view> read_fields(std::string_view text) {
    Scanner in(text);
    ZINTH_TRY_ASSIGN(int y, in.number(4));
    ZINTH_TRY(in.literal("-"));
    ZINTH_TRY_ASSIGN(int mo, in.bounded(2, 1, 12));
    ZINTH_TRY(in.literal("-"));
    ZINTH_TRY_ASSIGN(int d, in.bounded(2, 1, 31));
    ZINTH_TRY(in.literal("Tt "));
    ZINTH_TRY_ASSIGN(int h, in.bounded(2, 0, 23));
    ZINTH_TRY(in.literal(":"));
    ZINTH_TRY_ASSIGN(int mi, in.bounded(2, 0, 59));
    ZINTH_TRY(in.literal(":"));
    ZINTH_TRY_ASSIGN(int s, in.bounded(2, 0, 60));
    nanoseconds fraction{0};
    if (!in.at_end() && in.peek() == '.') {
        ZINTH_TRY(in.literal("."));
        ZINTH_TRY_ASSIGN(fraction, in.fraction());
    }
    in.skip(is_space);
    ZINTH_TRY_ASSIGN(minutes offset, in.offset());
    in.skip(is_space);
    if (!in.at_end()) return std::unexpected(TOO_LONG);

    // The length of the month is checked last: "2023-02-30T00:00:00Zx" reports the trailing input,
    // not the day.
    year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!date.ok()) return std::unexpected(OUT_OF_RANGE);
    sys_seconds whole = sys_days(date) + hours(h) + minutes(mi) + seconds(s) - offset;
    return Instant{whole, fraction};
}

}  // namespace

std::expected<Instant, std::string> read_rfc3339(std::string_view text) {
    auto instant = read_fields(text);
    if (!instant) return std::unexpected(std::string(instant.error()));
    return *instant;
}

std::string format_rfc3339(Instant instant, UtcSuffix suffix) {
    if (instant.seconds < FIRST_SECOND) instant = Instant{FIRST_SECOND, nanoseconds(0)};
    if (instant.seconds > LAST_RFC3339_SECOND) {
        // The upper end takes the largest fraction, so a clamped instant does not sort before a
        // real one within that last second.
        instant = Instant{LAST_RFC3339_SECOND, nanoseconds(999999999)};
    }

    // floor keeps the time of day non-negative before 1970: -1 s is 23:59:59 on 1969-12-31.
    sys_days day_start = floor<days>(instant.seconds);
    year_month_day date(day_start);
    hh_mm_ss<seconds> time(instant.seconds - day_start);
    int64_t nanos = instant.fraction.count();

    std::string fraction;
    // Coarsest unit first, so the shortest exact form wins: 500000000 gives ".500", 250000 gives
    // ".000250" and 1500 gives ".000001500".
    if (nanos % 1000000 == 0 && nanos != 0) {
        fraction = fmt::format(".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0 && nanos != 0) {
        fraction = fmt::format(".{:06}", nanos / 1000);
    } else if (nanos != 0) {
        fraction = fmt::format(".{:09}", nanos);
    }
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", int(date.year()),
                       unsigned(date.month()), unsigned(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), fraction,
                       suffix == UtcSuffix::Zulu ? "Z" : "+00:00");
}

}  // namespace zinth_commons
