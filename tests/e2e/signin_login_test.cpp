// `zinthctl login` end to end against the stand-in issuer on 127.0.0.1.
#include <gtest/gtest.h>

#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"

namespace {

namespace h = e2e::issuer;
using std::chrono::seconds;

// Signs in through the device flow: the command gets a device code from the issuer, prints where
// to enter the user code, polls for a token and stores it under the home folder. login() points
// the config at a running issuer and runs the command to its end, which suits an issuer that
// approves by itself or fails. The first test starts the command as a child process instead, since
// it has to open the approval page while the command waits.
class SigninLogin : public ::testing::Test {
  protected:
    e2e::RunResult login(const h::IssuerServer& issuer) {
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        return e2e::run_zinthctl(home_.path(), {"login"}, e2e::environment());
    }
    // Every device code the issuer handed out must stay off standard error.
    void expect_no_secrets_on_stderr(const e2e::RunResult& outcome, const h::IssuerServer& issuer) {
        // The codes are read from the issuer's log of posted forms, so the issuer must still be
        // running. Comparing lists makes a failure print the leaked code.
        auto secrets = h::logged_form_values(issuer.port(), "device_code");
        EXPECT_EQ(h::leaked(outcome.err, secrets), std::vector<std::string>{});
    }

    e2e::TempDir home_;
};

TEST_F(SigninLogin, ApprovedOnTheVerificationPageSavesCredentials) {
    // Without --auto-approve the token waits for the page visit below, and interval 0 keeps the
    // polling from slowing the test.
    h::IssuerServer issuer({"--interval", "0", "--delay-ms", "20"});
    ASSERT_FALSE(issuer.url().empty());
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    h::Child zinthctl({e2e::zinthctl_path().string(), "login"},
                      e2e::environment({{"HOME", home_.path().string()}}));
    auto visit = zinthctl.first_line(seconds(30));
    ASSERT_TRUE(visit);
    std::string prefix = "Visit " + issuer.url() + "/device?user_code=";
    ASSERT_TRUE(visit->starts_with(prefix)) << *visit;
    // The user code is nine characters long. The next check rebuilds the whole line, so the code
    // in the address and the code to type must agree.
    std::string code = visit->substr(prefix.size(), 9);
    EXPECT_EQ(*visit, prefix + code + " and enter code: " + code);

    // As a person would: open the page from the instructions.
    auto page = h::http_get(issuer.port(), "/realms/test/device?user_code=" + code);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("Device approved"), std::string::npos);

    e2e::RunResult outcome = zinthctl.finish(seconds(60));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    std::istringstream lines(outcome.out);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "Waiting for authentication...");
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("Logged in as alice. Token expires at ")) << line;
    EXPECT_TRUE(line.ends_with(" UTC.")) << line;

    struct stat file {
    }, folder{};
    ASSERT_EQ(stat(h::credentials_path(home_.path()).c_str(), &file), 0);
    // The mask removes the file type bits. The owner alone may read and write the tokens, and the
    // folder that holds them is closed to others.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(h::credentials_path(home_.path()).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    std::string saved = e2e::read_file(h::credentials_path(home_.path()));
    EXPECT_NE(saved.find("refreshToken: refresh-"), std::string::npos);
    // The stored expiry is the instant the result line shows.
    std::string shown =
        line.substr(std::string("Logged in as alice. Token expires at ").size(), 19);
    // The 19 characters are a date and time such as 2024-03-05 14:07:09; index 10 is the space,
    // and a T there gives the form used in the file.
    shown[10] = 'T';
    EXPECT_NE(saved.find("expiresAt: " + shown), std::string::npos) << saved;

    e2e::RunResult whoami = e2e::run_zinthctl(home_.path(), {"whoami"}, e2e::environment());
    EXPECT_EQ(whoami.status, 0) << whoami.err;
    EXPECT_TRUE(whoami.out.starts_with(
        "Subject:       alice\nIssuer:        " + issuer.url() +
        "\nRoles:         admin, viewer\nOrganizations: acme\nToken expires: "))
        << whoami.out;
}

TEST_F(SigninLogin, PollingOutcomes) {
    struct Case {
        std::vector<std::string> issuer_options;
        int status;
        std::string err;  // exact, or a prefix when it ends in "*"
    };
    // Two expiries differ: expired_token is the issuer's answer to a poll, while a lifetime of 0
    // makes the command give up by itself, hence "(timeout)". The star stands where the rest of
    // the message, such as a port, is not fixed.
    std::vector<Case> cases{
        {{"--pending", "2", "--auto-approve"}, 0, ""},
        {{"--poll-error", "access_denied"}, 1, "Error: auth error: access denied by user.\n"},
        {{"--poll-error", "expired_token"},
         1,
         "Error: auth error: device code expired. Please try again.\n"},
        {{"--poll-error", "invalid_grant"},
         1,
         "Error: auth error: invalid_grant \u2014 unknown error\n"},
        {{"--device-expires-in", "0"},
         1,
         "Error: auth error: device code expired (timeout). Please try again.\n"},
        {{"--break", "discovery"}, 1, "Error: auth error: invalid OIDC discovery response: *"},
        {{"--break", "token"}, 1, "Error: auth error: invalid token response: *"},
        {{"--redirect", "token", "--auto-approve"},
         1,
         "Error: auth error: token poll failed: 307 redirect to another origin "
         "(http://localhost:*"},
        {{"--redirect", "device"},
         1,
         "Error: auth error: device authorization request failed: 307 redirect to another origin "
         "(http://localhost:*"},
        {{"--discovery-omit", "device_authorization_endpoint"},
         1,
         "Error: auth error: OIDC issuer does not support device authorization (no "
         "device_authorization_endpoint)\n"},
    };
    for (Case& c : cases) {
        // Added at the end so that the first two options still name the case in the label.
        c.issuer_options.insert(c.issuer_options.end(), {"--interval", "0"});
        h::IssuerServer issuer(c.issuer_options);
        ASSERT_FALSE(issuer.url().empty());
        // The first case succeeds and leaves credentials behind, which would break the check that
        // a failed login has none.
        std::filesystem::remove_all(home_.path() / ".zinthctl");
        e2e::RunResult outcome = login(issuer);
        std::string label = c.issuer_options[0] + " " + c.issuer_options[1];
        EXPECT_EQ(outcome.status, c.status) << label << ": " << outcome.err;
        if (c.err.ends_with('*'))
            EXPECT_TRUE(outcome.err.starts_with(c.err.substr(0, c.err.size() - 1)))
                << label << ": " << outcome.err;
        else
            EXPECT_EQ(outcome.err, c.err) << label;
        EXPECT_EQ(std::filesystem::exists(h::credentials_path(home_.path())), c.status == 0)
            << label;
        expect_no_secrets_on_stderr(outcome, issuer);
        // A redirected POST is never followed: nothing reaches the other origin.
        EXPECT_EQ(h::http_get(issuer.port(), "/control/log").value_or("").find("/sink"),
                  std::string::npos)
            << label;
    }
}

TEST_F(SigninLogin, SlowDownWidensTheIntervalAndStillSignsIn) {
    h::IssuerServer issuer({"--interval", "0", "--slow-down", "1", "--auto-approve"});
    e2e::RunResult outcome = login(issuer);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Two posts carry the device code: the first is told to slow down, the second gets the token.
    EXPECT_EQ(h::logged_form_values(issuer.port(), "device_code").size(), 2u);
}

TEST_F(SigninLogin, AHugeTokenLifetimeSaturatesAtTheLastCalendarSecond) {
    // 18446744073709551615 is the largest unsigned 64-bit number; that many seconds from now lies
    // far past year 9999, so the expiry stops at the last second of that year.
    h::IssuerServer issuer(
        {"--interval", "0", "--auto-approve", "--token-expires-in", "18446744073709551615"});
    e2e::RunResult outcome = login(issuer);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(
        outcome.out.ends_with("Logged in as alice. Token expires at 9999-12-31 23:59:59 UTC.\n"))
        << outcome.out;
    EXPECT_NE(
        e2e::read_file(h::credentials_path(home_.path())).find("expiresAt: 9999-12-31T23:59:59"),
        std::string::npos);
}

TEST_F(SigninLogin, AContextWithoutOidcSendsNothing) {
    // No issuer is started. The context has a static token and no oidc section, and empty standard
    // output shows that the flow never reached its Visit line.
    h::write_config(home_.path(), "", "      token: static\n");
    e2e::RunResult outcome = e2e::run_zinthctl(home_.path(), {"login"}, e2e::environment());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "Error: auth error: OIDC not configured for context 'dev'. Set oidc.issuer and "
              "oidc.clientId, or "
              "use --token for static tokens.\n");
    EXPECT_EQ(outcome.out, "");
}

TEST_F(SigninLogin, TheOlderCredentialsFileIsMigratedBeforeTheFlow) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    // The older layout keeps its contexts together in one file. It is written before login(),
    // whose run must move the entry for other into a file of its own and add one for dev.
    e2e::write_file(
        home_.path() / ".zinthctl" / "credentials",
        "contexts:\n  other:\n    accessToken: other-token\n    refreshToken: null\n    "
        "expiresAt: null\n");
    e2e::RunResult outcome = login(issuer);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(h::credentials_path(home_.path(), "dev")));
    EXPECT_NE(e2e::read_file(h::credentials_path(home_.path(), "other")).find("other-token"),
              std::string::npos);
}

}  // namespace
