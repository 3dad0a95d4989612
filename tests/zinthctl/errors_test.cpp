/*
 * Fixes the exact text users see when a command fails, and the rules that decide whether it is
 * coloured. Errors from HTTP, the operating system and the configuration are converted to CliError
 * first, and text() then puts the prefix of the kind in front of the message. The last tests take
 * such an error on to the finished terminal line. Scripts and other tests may compare these
 * strings, so a changed word here is a visible change.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "zinth_commons/terminal_text.hpp"
#include "zinthctl/errors.hpp"
#include "zinthctl/output/output.hpp"
#include "zinthctl_config/config_error.hpp"

namespace zinthctl {
namespace {

TEST(CliError, TextsFollowTheirTemplates) {
    const std::pair<CliError, std::string> cases[] = {
        {CliError::api(404, "NOT_FOUND", "m"), "API error (404 NOT_FOUND): m"},
        {CliError::connection("c"), "connection failed: c"},
        {CliError::http("h"), "HTTP error: h"},
        {CliError::config("x"), "config error: x"},
        {CliError::manifest("x"), "manifest parse error: x"},
        {CliError::io("x"), "I/O error: x"},
        {CliError::missing_argument("delete requires a resource name"),
         "missing argument: delete requires a resource name"},
        {CliError::serialization("x"), "serialization error: x"},
        {CliError::auth("x"), "auth error: x"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

// A server may answer with a whole page in place of a short code. Both parts are shortened when
// the error is built, so the stored fields are already bounded and text() only joins them; the
// status stays complete.
TEST(CliError, AnApiErrorQuotesALongCodeAndMessageInPart) {
    const std::string page(100000, 'p');
    const CliError error = CliError::api(500, page, page);
    const std::string quoted = zinth_commons::shortened(page);
    EXPECT_EQ(error.code, quoted);
    EXPECT_EQ(error.message, quoted);
    EXPECT_EQ(error.text(), "API error (500 " + quoted + "): " + quoted);
}

// Connect and timeout failures share the "connection failed" prefix, with "request timed out"
// added for the second. Other failures are shown as plain HTTP errors.
TEST(CliError, FromHttpTellsConnectAndTimeoutApart) {
    EXPECT_EQ(CliError::from_http({http::HttpError::Kind::Connect, "refused"}).text(),
              "connection failed: refused");
    EXPECT_EQ(CliError::from_http({http::HttpError::Kind::Timeout, "slow"}).text(),
              "connection failed: request timed out: slow");
    EXPECT_EQ(CliError::from_http({http::HttpError::Kind::Other, "bad body"}).text(),
              "HTTP error: bad body");
}

// ENOENT is 2 on Linux; the number is printed next to the system's description.
TEST(CliError, FromOsErrorGivesDescriptionAndNumber) {
    EXPECT_EQ(CliError::from_os_error(ENOENT).text(),
              "I/O error: No such file or directory (os error 2)");
}

TEST(CliError, FromConfigPicksTheVariantByKind) {
    using zinthctl_config::ConfigError;
    // Several config kinds share one CliError kind: io and plain both become I/O errors, parse and
    // config both become config errors. Where a second part is given, it follows the first after a
    // colon.
    const std::pair<ConfigError, std::string> cases[] = {
        {ConfigError::io("failed to read /h/.zinthctl/config", "Permission denied (os error 13)"),
         "I/O error: failed to read /h/.zinthctl/config: Permission denied (os error 13)"},
        {ConfigError::plain("cannot determine home directory"),
         "I/O error: cannot determine home directory"},
        {ConfigError::parse("failed to parse /h/.zinthctl/config", "bad at line 1 column 2"),
         "config error: failed to parse /h/.zinthctl/config: bad at line 1 column 2"},
        {ConfigError::config("context 'x' not found"), "config error: context 'x' not found"},
        {ConfigError::serialize("failed to serialize config", "w"),
         "serialization error: failed to serialize config: w"},
        {ConfigError::auth("token command failed", std::nullopt),
         "auth error: token command failed"},
        {ConfigError::missing_argument("tenant is required"),
         "missing argument: tenant is required"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(CliError::from_config(error).text(), text);
}

// The rows give an order of precedence. CLICOLOR_FORCE with a value other than "0" turns colour on
// even without a terminal and in spite of NO_COLOR. Next, NO_COLOR turns it off by being present,
// even when empty, and CLICOLOR=0 does the same. Otherwise the terminal decides. CLICOLOR_FORCE=0
// acts as if it were unset: alone on a terminal it gives colour, with NO_COLOR it does not.
TEST(Colour, DecisionFollowsTheEnvironmentRules) {
    struct Case {
        std::map<std::string, std::string, std::less<>> env;
        bool terminal;
        bool colour;
    };
    const Case cases[] = {
        {{}, true, true},
        {{}, false, false},
        {{{"NO_COLOR", ""}}, true, false},
        {{{"NO_COLOR", "1"}}, true, false},
        {{{"CLICOLOR_FORCE", "1"}}, false, true},
        {{{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, false, true},
        {{{"CLICOLOR_FORCE", "0"}}, true, true},
        {{{"CLICOLOR_FORCE", "0"}, {"NO_COLOR", ""}}, true, false},
        {{{"CLICOLOR", "0"}}, true, false},
        {{{"CLICOLOR", "1"}}, true, true},
        {{{"CLICOLOR", "1"}}, false, false},
    };
    for (const Case& c : cases) {
        // The environment is added to the failure output because the rows have no names.
        EXPECT_EQ(output::colour_wanted(fixed_environment(c.env), c.terminal), c.colour)
            << testing::PrintToString(c.env) << " terminal=" << c.terminal;
    }
}

TEST(Colour, ExactEscapeBytes) {
    const CliError error = CliError::api(404, "NOT_FOUND", "m");
    EXPECT_EQ(output::error_line(error, false), "Error: API error (404 NOT_FOUND): m\n");
    // Only the word "Error:" is bold red; the reset comes before the message, which keeps the
    // terminal's own colour.
    EXPECT_EQ(output::error_line(error, true),
              "\x1b[1;31mError:\x1b[0m API error (404 NOT_FOUND): m\n");
    EXPECT_EQ(output::success_line("output/daily deleted", false), "output/daily deleted\n");
    // Here the whole text is green, but the reset stands before the newline so that the colour
    // does not run into the next line.
    EXPECT_EQ(output::success_line("output/daily deleted", true),
              "\x1b[32moutput/daily deleted\x1b[0m\n");
}

}  // namespace
}  // namespace zinthctl
