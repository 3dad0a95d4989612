/*
 * Checks that the `ZINTH_TRY` macros unwrap a `std::expected` on success and otherwise return its
 * error from the enclosing function, with a step counter showing where it stopped.
 */
#include "zinth_commons/try.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::expected<int, std::string> parse_digit(char c) {
    if (c < '0' || c > '9') return std::unexpected(std::string("not a digit: ") + c);
    return c - '0';
}

std::expected<void, std::string> check_even(int n) {
    if (n % 2 != 0) return std::unexpected("odd");
    return {};
}

// Two digits as a number; the first failing step's error otherwise, and nothing after it runs.
std::expected<int, std::string> two_digits(const std::string& text, int& steps) {
    ZINTH_TRY_ASSIGN(int tens, parse_digit(text[0]));
    ++steps;
    ZINTH_TRY_ASSIGN(const int ones, parse_digit(text[1]));
    ++steps;
    // This form is for a step that yields no value, only success or an error.
    ZINTH_TRY(check_even(ones));
    ++steps;
    return tens * 10 + ones;
}

TEST(Try, PassesValuesOnAndStopsAtTheFirstError) {
    struct Case {
        std::string text;
        std::expected<int, std::string> result;
        int steps;
    };
    // "43" passes both digit checks, raising the counter to 2, then fails the even check before
    // the third increment.
    const Case cases[] = {
        {"42", 42, 3},
        {"x2", std::unexpected("not a digit: x"), 0},
        {"4y", std::unexpected("not a digit: y"), 1},
        {"43", std::unexpected("odd"), 2},
    };
    for (const auto& c : cases) {
        int steps = 0;
        EXPECT_EQ(two_digits(c.text, steps), c.result) << c.text;
        EXPECT_EQ(steps, c.steps) << c.text;
    }
}

}  // namespace
