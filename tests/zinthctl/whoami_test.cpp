/*
 * Feeds hand-written JSON payloads to the whoami command as unsigned tokens and compares what it
 * prints with exact text. The command takes the current time as an argument, so the minutes left
 * or past come out the same on each run. One helper returns the whole printout, and a second one
 * built on it cuts out the expiry line.
 */
#include "zinthctl/commands/whoami.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "oidc_issuer/issuer.hpp"

namespace {

using namespace std::chrono;

// 2026-12-16T10:00:00.5Z
const system_clock::time_point NOW = sys_days{2026y / 12 / 16} + hours(10) + milliseconds(500);
// The cast drops the half second, so an expiry of NOW_S lies 0.5 s before NOW and already counts
// as expired.
const int64_t NOW_S = duration_cast<seconds>(NOW.time_since_epoch()).count();

std::string whoami(const std::string& payload) {
    std::ostringstream out;
    auto done = zinthctl::commands::whoami::run(oidc_issuer::unsigned_jwt(payload), out, NOW);
    EXPECT_TRUE(done) << done.error().text();
    return out.str();
}

// The value is pasted in as raw JSON, so a case can give a number, a quoted text or null. The
// result keeps its line break; without a "Token " line, substr would throw.
std::string expiry_line(const std::string& exp) {
    std::string text = whoami(R"({"exp":)" + exp + "}");
    return text.substr(text.rfind("Token "));
}

TEST(Whoami, ShowsTheClaims) {
    EXPECT_EQ(
        whoami(R"({"sub":"alice","iss":"https://id.example/realms/x","roles":["admin","viewer"],)"
               R"("organization":["acme"],"exp":)" +
               std::to_string(NOW_S + 3600) + "}"),
        "Subject:       alice\n"
        "Issuer:        https://id.example/realms/x\n"
        "Roles:         admin, viewer\n"
        "Organizations: acme\n"
        "Token expires: 2026-12-16 11:00:00 UTC (in 59 minutes)\n");
}

TEST(Whoami, FallbacksForMissingOrMistypedClaims) {
    EXPECT_EQ(whoami("[1,2]"),
              "Subject:       <unknown>\nIssuer:        <unknown>\nRoles:         <none>\n"
              "Organizations: <none>\nToken expires: <no exp claim>\n");
    std::string text = whoami(
        R"({"sub":42,"realm_access":{"roles":["a"]},"roles":["b"],"organization":[],"groups":["g"]})");
    EXPECT_NE(text.find("Subject:       <unknown>\n"), std::string::npos);
    // realm_access is an object rather than a list, so it is printed as JSON, and it goes ahead of
    // roles.
    EXPECT_NE(text.find("Roles:         {\"roles\":[\"a\"]}\n"), std::string::npos);
    // An empty organization list still wins over groups; null, as below, lets groups step in.
    EXPECT_NE(text.find("Organizations: \n"), std::string::npos);
    EXPECT_NE(
        whoami(R"({"organization":null,"groups":["g1","g2"]})").find("Organizations: g1, g2\n"),
        std::string::npos);
}

TEST(Whoami, ExpiryLine) {
    struct Case {
        std::string exp, line;
    };
    auto at = [](int64_t delta) { return std::to_string(NOW_S + delta); };
    for (const Case& c : std::vector<Case>{
             {at(59), "Token expires: 2026-12-16 10:00:59 UTC (in 0 minutes)\n"},
             {at(61), "Token expires: 2026-12-16 10:01:01 UTC (in 1 minutes)\n"},
             {at(0), "Token expired: 2026-12-16 10:00:00 UTC (0 minutes ago)\n"},
             {at(-5400), "Token expired: 2026-12-16 08:30:00 UTC (90 minutes ago)\n"},
             {"-1", "Token expired: 1969-12-31 23:59:59 UTC (29956920 minutes ago)\n"},
             {"1.5", "Token expires: <no exp claim>\n"},
             {"\"1800000000\"", "Token expires: <no exp claim>\n"},
             {"null", "Token expires: <no exp claim>\n"},
             {"9223372036854775807", "Token expires: <no exp claim>\n"},
             {"18446744073709551615", "Token expires: <no exp claim>\n"},
             {"-9223372036854775808", "Token expires: <no exp claim>\n"},
         }) {
        EXPECT_EQ(expiry_line(c.exp), c.line) << c.exp;
    }
}

TEST(Whoami, ATokenThatIsNoJwtPrintsNothing) {
    std::ostringstream out;
    auto done = zinthctl::commands::whoami::run("opaque-static-token", out, NOW);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "invalid JWT format");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
