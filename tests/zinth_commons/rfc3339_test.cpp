/*
 * Checks reading and writing of RFC 3339 timestamps as an `Instant`, a UTC second plus a fraction
 * in nanoseconds. The lenient reader takes looser spellings and explains a refusal with a message,
 * while the strict one takes only the stored form. Accepted texts are read and then written back,
 * so those cases cover reader, offset arithmetic and writer together. The writer is also tested
 * alone, on instants built by hand, for its fraction digits and its limits.
 */
#include "zinth_commons/rfc3339.hpp"

#include <gtest/gtest.h>

namespace zinth_commons {
namespace {

using namespace std::chrono;

struct Accepted {
    std::string_view text;
    std::string_view utc;  // written back with "Z"
};

TEST(Rfc3339Lenient, ReadsWithTheServerAllowancesAndConvertsToUtc) {
    // An offset is subtracted to reach UTC: 10:00 at -0130 becomes 11:30, and 00:30 at +01:00
    // falls on the day before. Second 60 rolls over into the next minute, here into the next year.
    // Fraction digits past the ninth are dropped, not rounded, and a fraction of zeros disappears.
    for (const Accepted& c : std::initializer_list<Accepted>{
             {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
             {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00Z"},
             {"2024-05-01t10:00:00z", "2024-05-01T10:00:00Z"},
             {"2024-05-01 10:00:00 UTC", "2024-05-01T10:00:00Z"},
             {"2024-05-01T10:00:00uTc", "2024-05-01T10:00:00Z"},
             {"2024-05-01 10:00:00.5+02:00", "2024-05-01T08:00:00.500Z"},
             {"2024-05-01T10:00:00-0130", "2024-05-01T11:30:00Z"},
             {"2024-05-01T10:00:00 +01 : :30", "2024-05-01T08:30:00Z"},
             {"2024-05-01T10:00:00\u221201:00", "2024-05-01T11:00:00Z"},
             {"2024-05-01T10:00:00Z  \t", "2024-05-01T10:00:00Z"},
             {"2024-05-01T10:00:00.120Z", "2024-05-01T10:00:00.120Z"},
             {"2024-05-01T10:00:00.000001Z", "2024-05-01T10:00:00.000001Z"},
             {"2024-05-01T10:00:00.000000001Z", "2024-05-01T10:00:00.000000001Z"},
             {"2024-05-01T10:00:00.1234567891Z", "2024-05-01T10:00:00.123456789Z"},
             {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z"},
             {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00Z"},
             {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
             {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
         }) {
        auto instant = read_rfc3339(c.text);
        // The streamed part is evaluated only when the assertion fails, so the error is not
        // touched on a successful read.
        ASSERT_TRUE(instant) << c.text << ": " << instant.error();
        EXPECT_EQ(format_rfc3339(*instant), c.utc) << c.text;
    }
}

struct Refused {
    std::string_view text;
    std::string_view message;
};

TEST(Rfc3339Lenient, RefusesWithTheParserMessage) {
    // The message depends on how the text goes wrong. "UT" could still become "UTC" and is a
    // premature end, while "GMT" cannot and is an invalid character. Well-formed digits with an
    // impossible value, such as February 29 in 2023 or second 61, are out of range. After a
    // complete timestamp anything but white space is trailing input.
    for (const Refused& c : std::initializer_list<Refused>{
             {"2024-05-01T10:00:00", "premature end of input"},
             {"2024-05-01T10:00:00 ", "premature end of input"},
             {"2024-05-01T10:00:00+02", "premature end of input"},
             {"2024-05-01T10:00:00.", "premature end of input"},
             {"2024-05-01T10:00:00UT", "premature end of input"},
             {"2024-05", "premature end of input"},
             {"", "premature end of input"},
             {"2024-05-01T10:00:00Z x", "trailing input"},
             {"2024-05-01T10:00:00Zx", "trailing input"},
             {"2024-05-01X10:00:00Z", "input contains invalid characters"},
             {"2024/05/01T10:00:00Z", "input contains invalid characters"},
             {"2024-05-01T10:00:00.xZ", "input contains invalid characters"},
             {"2024-05-01T10:00:00GMT", "input contains invalid characters"},
             {"2024-05-01T10:00:00+0a:00", "input contains invalid characters"},
             {"24-05-01T10:00:00Z", "input contains invalid characters"},
             {"2024-13-01T10:00:00Z", "input is out of range"},
             {"2024-00-01T10:00:00Z", "input is out of range"},
             {"2024-05-32T10:00:00Z", "input is out of range"},
             {"2023-02-29T10:00:00Z", "input is out of range"},
             {"2024-05-01T24:00:00Z", "input is out of range"},
             {"2024-05-01T10:60:00Z", "input is out of range"},
             {"2024-05-01T10:00:61Z", "input is out of range"},
             {"2024-05-01T10:00:00+24:00", "input is out of range"},
             {"2024-05-01T10:00:00+01:60", "input is out of range"},
         }) {
        auto instant = read_rfc3339(c.text);
        ASSERT_FALSE(instant) << c.text;
        EXPECT_EQ(instant.error(), c.message) << c.text;
    }
}

// The blank before "UTC" and the blank after "Z" are both fine for the lenient reader, so these
// refusals mark the difference between the two.
TEST(Rfc3339Strict, ReadsOnlyTheStoredForm) {
    EXPECT_TRUE(parse_rfc3339("2024-05-01T10:00:00+02:00"));
    EXPECT_TRUE(parse_rfc3339("2024-05-01T10:00:00.5Z"));
    EXPECT_FALSE(parse_rfc3339("2024-05-01 10:00:00 UTC"));
    EXPECT_FALSE(parse_rfc3339("2024-05-01T10:00:00Z "));
    // Both readers must arrive at the same instant: 10:00 at +02:00 is 08:00 UTC.
    EXPECT_EQ(parse_rfc3339("2024-05-01T10:00:00+02:00"),
              read_rfc3339("2024-05-01T08:00:00Z").value());
}

TEST(Rfc3339Writer, WritesFractionDigitsAsTheNanosecondsNeed) {
    // A whole second, so the fraction in each case is the only source of digits after the point.
    const sys_seconds base = sys_days(year(2024) / May / 1) + hours(10);
    struct Case {
        nanoseconds fraction;
        std::string_view zulu;
    };
    // Digits come in groups of three, using the fewest groups that lose nothing. 1500 microseconds
    // need six digits and keep their trailing zeros, ".001500", and a single nanosecond unit needs
    // all nine.
    for (const Case& c : std::initializer_list<Case>{
             {nanoseconds(0), "2024-05-01T10:00:00Z"},
             {milliseconds(120), "2024-05-01T10:00:00.120Z"},
             {microseconds(1), "2024-05-01T10:00:00.000001Z"},
             {microseconds(1500), "2024-05-01T10:00:00.001500Z"},
             {nanoseconds(7), "2024-05-01T10:00:00.000000007Z"},
             {nanoseconds(999999999), "2024-05-01T10:00:00.999999999Z"},
         }) {
        EXPECT_EQ(format_rfc3339(Instant{base, c.fraction}), c.zulu);
    }
    EXPECT_EQ(format_rfc3339(Instant{base, milliseconds(5)}, UtcSuffix::Offset),
              "2024-05-01T10:00:00.005+00:00");
}

TEST(Rfc3339Writer, ClampsToTheYearsTextCanHold) {
    // The clamp goes to the last nanosecond of year 9999, so the fraction becomes nines although
    // the instant given had none.
    EXPECT_EQ(format_rfc3339(Instant{LAST_RFC3339_SECOND + seconds(5), nanoseconds(0)}),
              "9999-12-31T23:59:59.999999999Z");
    // Half past midnight at +01:00 is 23:30 UTC on the day before year 0 begins. The reader
    // accepts it, and only the writer moves it up to the first moment that four year digits can
    // express.
    auto before_year_zero = read_rfc3339("0000-01-01T00:30:00+01:00");
    ASSERT_TRUE(before_year_zero);
    EXPECT_EQ(format_rfc3339(*before_year_zero), "0000-01-01T00:00:00Z");
}

}  // namespace
}  // namespace zinth_commons
