/*
 * Checks the text tables and times that the program prints, comparing whole rendered tables so
 * that borders, padding and separators are all fixed. Times pass through table_time() before they
 * enter a row, and render_rows() then sizes each column by its widest title or cell as displayed.
 */
#include <gtest/gtest.h>

#include "zinthctl/output/tables.hpp"

namespace zinthctl::output {
namespace {

// The result is dereferenced without a check, so callers must pass well-formed RFC 3339 text.
zinth_commons::Instant at(std::string_view text) {
    return *zinth_commons::read_rfc3339(text);
}

TEST(Tables, TenantRowsDrawTheBorderedTableOfTheProgram) {
    const std::vector<TenantTableRow> rows = {
        {"acme", "Acme Corp", true, table_time(at("2024-03-05T16:07:09.123+02:00"))},
        {"beta", "Beta", false, table_time(at("2024-04-11T08:00:00Z"))},
    };
    // The first time is given at +02:00, so 16:07:09.123 is shown as 14:07:09. A border follows
    // every row, and the last one has no newline after it.
    EXPECT_EQ(render_rows(rows),
              "+------+--------------+--------+---------------------+\n"
              "| NAME | DISPLAY NAME | ACTIVE | CREATED             |\n"
              "+------+--------------+--------+---------------------+\n"
              "| acme | Acme Corp    | true   | 2024-03-05 14:07:09 |\n"
              "+------+--------------+--------+---------------------+\n"
              "| beta | Beta         | false  | 2024-04-11 08:00:00 |\n"
              "+------+--------------+--------+---------------------+");
}

TEST(Tables, EmptyCellsKeepTheTitleWidthAndWideCharactersCountTwo) {
    // The two wide characters take four columns, exactly the width of the title NAME, so that cell
    // gets no extra padding.
    const std::vector<OutputTableRow> rows = {{"", "", "c"}, {"日本", "t", "c"}};
    EXPECT_EQ(render_rows(rows),
              "+------+--------+---------+\n"
              "| NAME | TENANT | CREATED |\n"
              "+------+--------+---------+\n"
              "|      |        | c       |\n"
              "+------+--------+---------+\n"
              "| 日本 | t      | c       |\n"
              "+------+--------+---------+");
}

TEST(Tables, ControlCharactersInCellsAreEscapedAndMeasuredAsShown) {
    const std::vector<HistoryTableRow> rows = {{"id", "UP\x1b[2JDATE\n", "c"}};
    EXPECT_EQ(render_rows(rows),
              "+----+-------------------+---------+\n"
              "| ID | OPERATION         | CREATED |\n"
              "+----+-------------------+---------+\n"
              "| id | UP\\u{1b}[2JDATE\\n | c       |\n"
              "+----+-------------------+---------+");
}

TEST(Tables, TimesAreWholeSecondsInUtc) {
    // The fraction is cut off, not rounded: 09.999999 stays at 09.
    EXPECT_EQ(table_time(at("2024-03-01T08:05:09.999999Z")), "2024-03-01 08:05:09");
    EXPECT_EQ(described_time(at("2024-03-01T10:05:09+02:00")), "2024-03-01 08:05:09 UTC");
    // Small years keep four digits, so the column width does not change.
    EXPECT_EQ(table_time(at("0001-01-01T00:00:00Z")), "0001-01-01 00:00:00");
}

TEST(Tables, DisplayWidthCountsColumnsNotBytes) {
    EXPECT_EQ(display_width("abc"), 3u);
    EXPECT_EQ(display_width("日本"), 4u);
    EXPECT_EQ(display_width("e\xCC\x81"), 1u);  // e and a combining accent
}

}  // namespace
}  // namespace zinthctl::output
