// Civil dates and date-times (no zone, no offset) and their texts: the ISO 8601 forms read
// for date literals, with a refusal message for every text that is not one, and the fixed
// forms written back (2024-03-05, 2024-03-05T07:08:09.25).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zinth_client {

// A date of the proleptic Gregorian calendar, years -9999 to 9999.
struct CivilDate {
    int16_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// A date and a time of day to the nanosecond, with no leap second.
struct CivilDateTime {
    CivilDate date;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t nanosecond = 0;
    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// Reads a date; a time, offset and annotations after it are checked and dropped.
std::expected<CivilDate, std::string> parse_civil_date(std::string_view text);
// Reads a date-time; a date alone gives midnight, a numeric offset is checked and dropped.
std::expected<CivilDateTime, std::string> parse_civil_datetime(std::string_view text);

std::string format_civil_date(const CivilDate& date);
std::string format_civil_datetime(const CivilDateTime& datetime);

bool is_leap_year(int year);
int days_in_month(int year, int month);

}  // namespace zinth_client
