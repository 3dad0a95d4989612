/*
 * Checks the reading and writing of civil dates and datetimes, mostly by comparing strings. Two
 * helpers turn a parse result into one text, either the value written back or "error: " with the
 * message, so that tables of inputs can be held against tables of expected texts. Accepted and
 * refused inputs are tested separately for dates and for datetimes, and the writers are then
 * called on values built by hand. The last test closes the loop: it writes values, reads them back
 * and compares the structures themselves.
 */
#include <gtest/gtest.h>

#include "zinth_client/civil_time.hpp"

namespace zinth_client {
namespace {

// Folds success and failure into one string so that a single comparison covers both. A text that
// is wrongly accepted then shows its parsed value in the test output, and one that is wrongly
// refused shows its message.
std::string date_result(std::string_view text) {
    auto date = parse_civil_date(text);
    return date ? format_civil_date(*date) : "error: " + date.error();
}

// Works as date_result does, but through the datetime parser, so the time of day is part of the
// compared text.
std::string datetime_result(std::string_view text) {
    auto datetime = parse_civil_datetime(text);
    return datetime ? format_civil_datetime(*datetime) : "error: " + datetime.error();
}

TEST(CivilDate, AcceptedTexts) {
    // The list mixes dashed and compact dates, a signed six digit year, and trailing times,
    // offsets and bracketed annotations. What follows the date is parsed and then dropped: the
    // offset in 23:59:59.5+02:00 does not move the value to another day.
    for (const char* text : {"2024-02-29", "20240229", "+002024-02-29", "2024-02-29T10:00",
                             "2024-02-29 10:00:00.5+05:30", "2024-02-29T00:00[Europe/Paris]",
                             "2024-02-29t1030", "2024-02-29T23:59:59.5+02:00",
                             "2024-02-29T10:00-0130[u-ca=iso8601]", "2024-02-29T10[!UTC]"}) {
        EXPECT_EQ(date_result(text), "2024-02-29") << text;
    }
    // Year zero is a real year here. It may be read with four digits or as +000000, and both are
    // written with four digits.
    EXPECT_EQ(date_result("0000-01-01"), "0000-01-01");
    EXPECT_EQ(date_result("+000000-01-01"), "0000-01-01");
    // A negative year needs the sign and six digits, and is written in that same form.
    EXPECT_EQ(date_result("-000044-01-02"), "-000044-01-02");
    // 2000 is divisible by 400 and so is a leap year. 1900 is divisible by 100 but not by 400, and
    // its 29 February is among the refused texts.
    EXPECT_EQ(date_result("2000-02-29"), "2000-02-29");
}

// The day is checked twice. A day above 31 is refused while the day itself is read, and a day the
// month lacks is refused once the whole date is known, so 2024-01-32 reports the range 1..=31 but
// 2024-04-31 reports 1..=30.
TEST(CivilDate, RefusedTextsWithTheirMessages) {
    struct Case {
        const char* text;
        // Held without the "error: " prefix, which is added at the comparison.
        const char* message;
    };
    // Fields are taken at fixed widths from left to right, and the message names the first one
    // that fails. In "10000-01-01" the year takes "1000", which leaves "0-" for the month. The
    // separator after the year settles the one after the month: "2024-0229" lacks a dash it needs,
    // and "202402-29" has one it must not have.
    const Case cases[] = {
        {"2023-02-29",
         R"(date parsed from "2023-02-29" is not valid: parameter 'day' with value 29 is not in the required range of 1..=28)"},
        {"1900-02-29T10:00",
         R"(date parsed from "1900-02-29" is not valid: parameter 'day' with value 29 is not in the required range of 1..=28)"},
        {"2024-04-31",
         R"(date parsed from "2024-04-31" is not valid: parameter 'day' with value 31 is not in the required range of 1..=30)"},
        {"2024-13-01",
         R"(failed to parse month in date "2024-13-01": month is not valid: parameter 'month' with value 13 is not in the required range of 1..=12)"},
        {"2024-00-01",
         R"(failed to parse month in date "2024-00-01": month is not valid: parameter 'month' with value 0 is not in the required range of 1..=12)"},
        {"2024-2-9",
         R"(failed to parse month in date "2024-2-9": failed to parse "2-" as month (a two digit integer): invalid digit, expected 0-9 but got -)"},
        {"2024-0229",
         R"(failed to parse separator after month: expected '-' separator, but found "2" instead)"},
        {"2024-02",
         R"(failed to parse separator after month: expected '-' separator, but found end of input)"},
        {"202402-29",
         "failed to parse separator after month: expected no separator after month since none "
         "was found after the year, but found a '-' separator"},
        {"2024-02-29Z",
         R"(parsed value '2024-02-29', but unparsed input "Z" remains (expected no unparsed input))"},
        {"2024-02-29x",
         R"(parsed value '2024-02-29', but unparsed input "x" remains (expected no unparsed input))"},
        {"2024-02-29T10:00Z",
         "cannot parse civil date from string with a Zulu offset, parse as an absolute instant "
         "and convert to a civil date instead"},
        {"-000000-01-01",
         R"(failed to parse year in date "-000000-01-01": year zero must be written without a sign or a positive sign, but not a negative sign)"},
        {"10000-01-01",
         R"(failed to parse month in date "10000-01-01": failed to parse "0-" as month (a two digit integer): invalid digit, expected 0-9 but got -)"},
        {"+010000-01-01",
         R"(failed to parse year in date "+010000-01-01": year is not valid: parameter 'year' with value 10000 is not in the required range of -9999..=9999)"},
        {"-010000-01-01",
         R"(failed to parse year in date "-010000-01-01": year is not valid: parameter 'year' with value -10000 is not in the required range of -9999..=9999)"},
        {"",
         R"(failed to parse year in date "": expected four digit year (or leading sign for six digit year), but found end of input)"},
        {"+2024-01-01",
         R"(failed to parse year in date "+2024-01-01": failed to parse "2024-0" as year (a six digit integer): invalid digit, expected 0-9 but got -)"},
        {"+2024",
         R"(failed to parse year in date "+2024": expected six digit year (because of a leading sign), but found end of input)"},
        {"20x4-01-01",
         R"(failed to parse year in date "20x4-01-01": failed to parse "20x4" as year (a four digit integer): invalid digit, expected 0-9 but got x)"},
        {"2024-01",
         R"(failed to parse separator after month: expected '-' separator, but found end of input)"},
        {"2024-01-",
         R"(failed to parse day in date "2024-01-": expected two digit day, but found end of input)"},
        {"2024-01-32",
         R"(failed to parse day in date "2024-01-32": day is not valid: parameter 'day' with value 32 is not in the required range of 1..=31)"},
        {"2024-1",
         R"(failed to parse month in date "2024-1": expected two digit month, but found end of input)"},
        {"2024-03-05T25:00",
         R"(failed to parse hour in time "25:00": hour is not valid: parameter 'hour' with value 25 is not in the required range of 0..=23)"},
    };
    // A Z directly after a date is reported as leftover input, while a Z after a time is
    // recognised as an offset and gets its own message. A bad time also fails the reading of a
    // date, as hour 25 shows.
    for (const auto& c : cases)
        EXPECT_EQ(date_result(c.text), std::string("error: ") + c.message) << c.text;
}

TEST(CivilDateTime, AcceptedTexts) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Missing parts of the time become zero, so "T10" means 10:00:00. A comma may start the
    // fraction in place of a dot, and second 60 is accepted but stored as 59. Offsets and zone
    // names leave the clock time as it stands.
    const Case cases[] = {
        {"2024-02-29", "2024-02-29T00:00:00"},
        {"2024-02-29T10", "2024-02-29T10:00:00"},
        {"2024-02-29t1030", "2024-02-29T10:30:00"},
        {"2024-02-29T103015", "2024-02-29T10:30:15"},
        {"2024-02-29T10:30:15,25", "2024-02-29T10:30:15.25"},
        {"2024-02-29T23:59:60", "2024-02-29T23:59:59"},
        {"2024-02-29 10:30+05:30", "2024-02-29T10:30:00"},
        {"2024-02-29T10:30:00.000000001", "2024-02-29T10:30:00.000000001"},
        {"2024-02-29T10:30:00.12", "2024-02-29T10:30:00.12"},
        {"2024-02-29T10:30:15.123456789", "2024-02-29T10:30:15.123456789"},
        {"2024-03-05T07:08:09.25-08[America/Los_Angeles]", "2024-03-05T07:08:09.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(datetime_result(c.text), c.written) << c.text;
}

TEST(CivilDateTime, RefusedTextsWithTheirMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Second 60 passes but 61 does not, although the message gives 0..=59 as the range. After
    // "10:30" the seconds need a colon, so "10:3015" stops there and leaves "15" over. A fraction
    // takes at most nine digits, which leaves the tenth digit of ".1234567891" as unparsed input.
    const Case cases[] = {
        {"2024-02-29T24:00",
         R"(failed to parse hour in time "24:00": hour is not valid: parameter 'hour' with value 24 is not in the required range of 0..=23)"},
        {"2024-02-29T10:60",
         R"(failed to parse minute in time "10:60": minute is not valid: parameter 'minute' with value 60 is not in the required range of 0..=59)"},
        {"2024-02-29T10:30:61",
         R"(failed to parse second in time "10:30:61": second is not valid: parameter 'second' with value 61 is not in the required range of 0..=59)"},
        {"2024-02-29T10:",
         R"(failed to parse minute in time "10:": expected two digit minute, but found end of input)"},
        {"2024-02-29T10:3x",
         R"(failed to parse minute in time "10:3x": failed to parse "3x" as minute (a two digit integer): invalid digit, expected 0-9 but got x)"},
        {"2024-02-29T10:30:",
         R"(failed to parse second in time "10:30:": expected two digit second, but found end of input)"},
        {"2024-02-29T",
         R"(failed to parse hour in time "": expected two digit hour, but found end of input)"},
        {"2024-02-29Tab",
         R"(failed to parse hour in time "ab": failed to parse "ab" as hour (a two digit integer): invalid digit, expected 0-9 but got a)"},
        {"2024-02-29T10:3015",
         R"(parsed value '2024-02-29T10:30:00', but unparsed input "15" remains (expected no unparsed input))"},
        {"2024-02-29T10:30:15.",
         R"(failed to parse fractional nanoseconds in time "10:30:15.": found decimal after seconds component, but did not find any decimal digits after decimal)"},
        {"2024-02-29T10:30:15.1234567891",
         R"(parsed value '2024-02-29T10:30:15.123456789', but unparsed input "1" remains (expected no unparsed input))"},
        {"2024-02-29T10:30Z",
         "cannot parse civil datetime from string with a Zulu offset, parse as an absolute "
         "instant and convert to a civil datetime instead"},
        {"2024-02-29T10:30z",
         "cannot parse civil datetime from string with a Zulu offset, parse as an absolute "
         "instant and convert to a civil datetime instead"},
        {"2024-02-30T10:30",
         R"(date parsed from "2024-02-30" is not valid: parameter 'day' with value 30 is not in the required range of 1..=29)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(datetime_result(c.text), std::string("error: ") + c.message) << c.text;
    }
}

TEST(CivilDateTime, OffsetsAndAnnotationsNeverChangeTheValue) {
    // An offset is checked for its form but not applied: +23:59 would otherwise move the value by
    // almost a day.
    EXPECT_EQ(datetime_result("2024-02-29T10:30+23:59"), "2024-02-29T10:30:00");
    EXPECT_EQ(datetime_result("2024-02-29T10:30-0000"), "2024-02-29T10:30:00");
    // Several annotations may follow one another, and the zone among them does not change the
    // value either.
    EXPECT_EQ(datetime_result("2024-02-29T10:30[Europe/Paris][u-ca=iso8601]"),
              "2024-02-29T10:30:00");
    // The prefix "error: " is seven characters long, so these three checks ask for a refusal
    // without fixing its message. They cover an offset hour of 24, an unclosed bracket and an
    // empty annotation.
    EXPECT_EQ(datetime_result("2024-02-29T10:30+24:00").substr(0, 7), "error: ");
    EXPECT_EQ(datetime_result("2024-02-29T10:30[Europe/Paris").substr(0, 7), "error: ");
    EXPECT_EQ(datetime_result("2024-02-29T10:30[]").substr(0, 7), "error: ");
}

TEST(CivilTexts, WrittenForms) {
    // Years from 0 to 9999 are padded to four digits without a sign; negative years get a minus
    // and six digits.
    EXPECT_EQ(format_civil_date({44, 1, 2}), "0044-01-02");
    EXPECT_EQ(format_civil_date({-44, 1, 2}), "-000044-01-02");
    EXPECT_EQ(format_civil_date({0, 1, 1}), "0000-01-01");
    EXPECT_EQ(format_civil_date({-9999, 12, 31}), "-009999-12-31");
    // Zero nanoseconds leave out the fraction altogether, while zero seconds are still written.
    EXPECT_EQ(format_civil_datetime({{2024, 2, 29}, 10, 30, 0, 0}), "2024-02-29T10:30:00");
    EXPECT_EQ(format_civil_datetime({{2024, 2, 29}, 10, 30, 0, 1}),
              "2024-02-29T10:30:00.000000001");
    // The fraction is the nine digit nanosecond count with its trailing zeros removed: 120'000'000
    // gives .12.
    EXPECT_EQ(format_civil_datetime({{2024, 2, 29}, 10, 30, 0, 120'000'000}),
              "2024-02-29T10:30:00.12");
    EXPECT_EQ(format_civil_datetime({{2024, 2, 29}, 10, 30, 0, 500'000'000}),
              "2024-02-29T10:30:00.5");
    // Leading zeros must stay, since they carry the place value: 123'000 nanoseconds are 000123000
    // in nine digits and are written as .000123.
    EXPECT_EQ(format_civil_datetime({{2024, 2, 29}, 10, 30, 0, 123'000}),
              "2024-02-29T10:30:00.000123");
}

TEST(CivilTexts, EveryWrittenDateReadsBack) {
    // The years cover both limits of the range, both signs, zero, leap years, and 1900 as a
    // century that is not a leap year.
    for (int year : {-9999, -44, 0, 4, 1900, 2000, 2023, 2024, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            // The first and last day of each month are tried, so February ends on 29 in 2000 and
            // 2024 but on 28 in 1900 and 2023.
            for (int day : {1, days_in_month(year, month)}) {
                // The casts are needed because braces do not allow an int variable to be narrowed
                // to the smaller field types.
                CivilDate date{static_cast<int16_t>(year), static_cast<uint8_t>(month),
                               static_cast<uint8_t>(day)};
                auto back = parse_civil_date(format_civil_date(date));
                // An assertion rather than an expectation, because the next line dereferences the
                // result.
                ASSERT_TRUE(back) << back.error();
                EXPECT_EQ(*back, date);
                // The last nanosecond of the day fills each time field to its upper limit and
                // makes the writer produce all nine fraction digits.
                CivilDateTime dt{date, 23, 59, 59, 999'999'999};
                auto dt_back = parse_civil_datetime(format_civil_datetime(dt));
                ASSERT_TRUE(dt_back) << dt_back.error();
                EXPECT_EQ(*dt_back, dt);
            }
        }
    }
}

}  // namespace
}  // namespace zinth_client
