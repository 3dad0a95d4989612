// Names holding the line and paragraph separators (U+2028, U+2029), which break a line as a
// line feed does: every place that shows a tenant's or a context's name shows them escaped.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"

namespace e2e::resources {
namespace {

const std::string LINE_SEPARATOR = "\xe2\x80\xa8";
const std::string PARAGRAPH_SEPARATOR = "\xe2\x80\xa9";

// Standard error is searched too, since a notice or an error can carry a name as well; the trace
// tells which command failed.
void expect_no_separator(const RunResult& result, const std::string& trace) {
    for (const std::string& separator : {LINE_SEPARATOR, PARAGRAPH_SEPARATOR}) {
        EXPECT_EQ(result.out.find(separator), std::string::npos) << trace << "\n" << result.out;
        EXPECT_EQ(result.err.find(separator), std::string::npos) << trace << "\n" << result.err;
    }
}

class SeparatorNames : public EngineTest {};

TEST_F(SeparatorNames, ATenantsNameAndDisplayNameAreShownEscaped) {
    // Here the separators travel as JSON escapes, whereas the describe case passes the raw bytes,
    // which must still match the stored name.
    seed_tenant("t\\u2028fake", "Line\\u2029Two");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    } cases[] = {
        {{"get", "tenants"}, {"t\\u{2028}fake", "Line\\u{2029}Two"}},
        {{"describe", "tenants", "t" + LINE_SEPARATOR + "fake"},
         {"t\\u{2028}fake", "Line\\u{2029}Two"}},
    };
    for (const Case& c : cases) {
        const RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.status, 0) << c.args[0] << result.err;
        expect_no_separator(result, c.args[0]);
        for (const std::string& shown : c.shown)
            EXPECT_NE(result.out.find(shown), std::string::npos) << c.args[0] << "\n" << result.out;
    }
}

TEST_F(SeparatorNames, AContextsNameIsShownEscaped) {
    // In a double-quoted YAML string \L is U+2028 and \P is U+2029.
    write_file(home_.path() / ".zinthctl" / "config",
               "currentContext: \"a\\Lb\"\ncontexts:\n  \"a\\Lb\":\n    server: " +
                   engine_.base_url() + "\n  \"c\\Pd\":\n    server: " + engine_.base_url() + "\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"config", "get-contexts"}, "* a\\u{2028}b\n  c\\u{2029}d\n"},
        {{"config", "current-context"}, "a\\u{2028}b\n"},
        {{"config", "use-context", "c" + PARAGRAPH_SEPARATOR + "d"},
         "Switched to context \"c\\u{2029}d\".\n"},
    };
    // The order counts: use-context changes the current context in the shared home, so it comes
    // after the two cases that expect the first one.
    for (const Case& c : cases) {
        const RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.status, 0) << c.args[1] << result.err;
        EXPECT_EQ(result.out, c.out) << c.args[1];
        expect_no_separator(result, c.args[1]);
    }
}

}  // namespace
}  // namespace e2e::resources
