// Token resolution end to end, seen through `zinthctl whoami`: stored credentials and their
// refresh, the client-credentials grant, the token command and the static token.
#include <gtest/gtest.h>

#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"
#include "oidc_issuer/jwt.hpp"

namespace {

namespace h = e2e::issuer;

// An expiry far enough back that a stored token carrying it counts as expired on whatever day the
// tests run.
const std::string PAST = "2020-01-01T00:00:00+00:00";
const std::string NOT_LOGGED_IN =
    "Error: auth error: not logged in. Run `zinthctl login` or set --token\n";
const std::string EXPIRED_NOTE = "Stored token expired. Run `zinthctl login` to re-authenticate.\n";

std::string jwt(const std::string& payload) {
    return oidc_issuer::unsigned_jwt(payload);
}

// The tests set up a configuration and perhaps a credentials file in a temporary home, run
// `whoami` there, and read from its output which token was used. The home lasts for one test, so
// files written in one step are still there for the next unless the test replaces or removes them.
class SigninToken : public ::testing::Test {
  protected:
    e2e::RunResult whoami(std::map<std::string, std::string> extra = {},
                          std::vector<std::string> args = {}) {
        // The command goes last, so args holds options that stand before it, as in `--token X
        // whoami`.
        args.push_back("whoami");
        return e2e::run_zinthctl(home_.path(), args, e2e::environment(std::move(extra)));
    }
    std::string credentials() const { return e2e::read_file(h::credentials_path(home_.path())); }
    // Signs in through the issuer (approving at once) so that it knows the refresh token.
    void sign_in(const h::IssuerServer& issuer) {
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        // A failed ASSERT leaves only this method; the calling test carries on.
        ASSERT_EQ(e2e::run_zinthctl(home_.path(), {"login"}, e2e::environment()).status, 0);
    }
    // Returns the text between "name: " and the end of that line, so the name must be in the file.
    // With "refreshToken: abc\n" at position 0, the value starts at 0 + 12 + 2 = 14, the newline
    // is at 17, and 17 - 0 - 12 - 2 = 3 characters are taken.
    std::string field(const std::string& name) const {
        std::string text = credentials();
        size_t at = text.find(name + ": ");
        return text.substr(at + name.size() + 2, text.find('\n', at) - at - name.size() - 2);
    }
    void expire_stored_token() {
        std::string text = credentials();
        // Everything from expiresAt onwards is replaced by the one new line, so this relies on it
        // being the last entry of the file. The access and refresh tokens before it stay as the
        // issuer gave them.
        size_t at = text.find("expiresAt: ");
        e2e::write_file(h::credentials_path(home_.path()),
                        text.substr(0, at) + "expiresAt: " + PAST + "\n");
    }

    e2e::TempDir home_;
};

TEST_F(SigninToken, AnExpiredStoredTokenIsRefreshedAndSaved) {
    // The fixture's home is shared by both rounds, but each has a new issuer, and signing in again
    // replaces the configuration and the credentials.
    for (std::string rotate : {"true", "false"}) {
        h::IssuerServer issuer(
            {"--interval", "0", "--auto-approve", "--rotate-refresh-token", rotate});
        sign_in(issuer);
        std::string old_refresh = field("refreshToken");
        expire_stored_token();
        e2e::RunResult outcome = whoami();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(outcome.out.starts_with("Subject:       alice\n")) << outcome.out;
        // The saved expiry must no longer be the one from 2020 that was put there above.
        EXPECT_EQ(field("expiresAt").find("2020-"), std::string::npos);
        // Compares two booleans: with rotation the saved refresh token must differ from the old
        // one, without it the two must be equal.
        EXPECT_EQ(field("refreshToken") == old_refresh, rotate == "false") << rotate;
        // The issuer saw exactly one refresh, and it carried the token stored at sign-in.
        EXPECT_EQ(h::logged_form_values(issuer.port(), "refresh_token"),
                  std::vector<std::string>{old_refresh});
    }
}

TEST_F(SigninToken, AFailedRefreshIsNotedAndLeavesTheFileAlone) {
    h::IssuerServer issuer({"--reject-refresh"});
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    // These tokens were never issued. That does not matter here, since the issuer turns down every
    // refresh, and the distinct texts make a leak easy to find.
    h::write_credentials(home_.path(), "stored-access-secret", "stored-refresh-secret", PAST);
    std::string before = credentials();
    e2e::RunResult outcome = whoami();
    EXPECT_EQ(outcome.status, 1);
    // The order matters: first the reason the refresh failed, then the expiry note, and last the
    // final error, because no other source of a token is configured.
    EXPECT_EQ(outcome.err,
              "Token refresh failed: token refresh failed: Failed fetching token: Server returned "
              "error response: "
              "invalid_grant: Token is not active\n" +
                  EXPIRED_NOTE + NOT_LOGGED_IN);
    EXPECT_EQ(credentials(), before);
    EXPECT_EQ(h::leaked(outcome.err, {"stored-access-secret", "stored-refresh-secret"}),
              std::vector<std::string>{});

    // Without an oidc section there is nothing to refresh with: only the expiry note.
    h::write_config(home_.path(), "", "      token: " + jwt(R"({"sub":"static"})") + "\n");
    // The expired credentials from the first half are still on disk, which is why the note appears
    // before the static token is used.
    outcome = whoami();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, EXPIRED_NOTE);
    EXPECT_TRUE(outcome.out.starts_with("Subject:       static\n"));
}

TEST_F(SigninToken, AnIssuerEchoingTheRequestNeverShowsItsSecrets) {
    // The issuer's error descriptions repeat the form and the Basic credentials it was sent,
    // as received or \u-escaped.
    const std::string withheld = "[withheld: the server's text repeats a secret of the request]";
    const std::string fetch = "Failed fetching token: Server returned error response: ";
    // The two expected texts are the tails of the messages, one for a refused refresh and one for
    // a refused client-credentials grant under the same way of echoing.
    struct Case {
        std::string echo, refresh_error, credentials_error;
    };
    // In the plain case the secret can be found in the description, so only it is replaced and the
    // rest stays readable. In the escaped case the whole description is withheld, while the error
    // code before it is still shown.
    for (const Case& c : std::vector<Case>{
             {"plain",
              "invalid_grant: Token is not active (sent client_id=zinthctl "
              "grant_type=refresh_token refresh_token=[redacted])",
              "invalid_client: Invalid client credentials (sent grant_type=client_credentials "
              "basic=zinthctl:[redacted])"},
             {"escaped", "invalid_grant: " + withheld, "invalid_client: " + withheld},
         }) {
        h::IssuerServer issuer({"--reject-refresh", "--echo", c.echo});
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        h::write_credentials(home_.path(), "stored-access-secret", "stored-refresh-secret", PAST);
        e2e::RunResult refreshed = whoami();
        EXPECT_EQ(refreshed.status, 1);
        EXPECT_EQ(refreshed.err, "Token refresh failed: token refresh failed: " + fetch +
                                     c.refresh_error + "\n" + EXPIRED_NOTE + NOT_LOGGED_IN);

        // With the stored token gone there is nothing to refresh, so the same configuration now
        // leads to the client-credentials grant, using the secret from the environment.
        std::filesystem::remove(h::credentials_path(home_.path()));
        e2e::RunResult granted = whoami({{"ZINTHCTL_CLIENT_SECRET", "wrong-secret"}});
        EXPECT_EQ(granted.status, 1);
        EXPECT_EQ(granted.err,
                  "Client credentials auth failed: client credentials token "
                  "exchange failed: " +
                      fetch + c.credentials_error + "\n" + NOT_LOGGED_IN);
        for (const std::string& err : {refreshed.err, granted.err})
            EXPECT_EQ(h::leaked(err, {"stored-refresh-secret", "wrong-secret"}),
                      std::vector<std::string>{});
    }
}

TEST_F(SigninToken, ConcurrentRefreshesSpendTheRefreshTokenOnce) {
    // The issuer rotates refresh tokens and revokes the whole sign-in when a spent one comes
    // back; it answers slowly, so that both commands find the stored token expired.
    h::IssuerServer issuer(
        {"--interval", "0", "--auto-approve", "--reuse-detection", "--delay-ms", "1500"});
    sign_in(issuer);
    expire_stored_token();
    // Child is given the whole command line, program path first, and HOME is set by hand because
    // run_zinthctl, which would add both, returns only after its command has ended.
    std::vector<std::string> argv{e2e::zinthctl_path().string(), "whoami"};
    auto env = e2e::environment({{"HOME", home_.path().string()}});
    // Both are started before either is waited for; otherwise the second would simply find a token
    // that is already fresh.
    h::Child first(argv, env);
    h::Child second(argv, env);
    // The one that finds the lock held while the other refreshes says that it waits.
    const std::string waiting = "waiting for another zinthctl to release " +
                                (home_.path() / ".zinthctl" / ".lock").string() + "\n";
    // Which of the two gets the lock first is not fixed, so either may print the waiting line or
    // nothing.
    for (h::Child* child : {&first, &second}) {
        e2e::RunResult outcome = child->finish(std::chrono::seconds(60));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(outcome.err == "" || outcome.err == waiting) << outcome.err;
        EXPECT_TRUE(outcome.out.starts_with("Subject:       alice\n")) << outcome.out;
    }
    // A single logged refresh shows that the command that came second used the token saved by the
    // first instead of sending the spent one.
    std::vector<std::string> sent = h::logged_form_values(issuer.port(), "refresh_token");
    EXPECT_EQ(sent.size(), 1u) << testing::PrintToString(sent);

    // The sign-in is still alive: the next refresh works.
    expire_stored_token();
    e2e::RunResult later = whoami();
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(later.err, "");
    // The log adds up over the issuer's life: the first value is from the concurrent round, the
    // second from this refresh. They differ because the rotated token was saved and then sent.
    sent = h::logged_form_values(issuer.port(), "refresh_token");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0], sent[1]);
}

TEST_F(SigninToken, ATokenCommandThatPrintsWithoutEndIsStopped) {
    // `yes` repeats its argument until it is stopped, so the command can end only if the program
    // limits how much it reads.
    h::write_config(home_.path(), "", "      tokenCommand: yes leaked-output\n");
    // Uses e2e::run directly because run_zinthctl takes no time limit. If the output limit did not
    // work, the run would end as timed_out after 60 seconds instead of hanging the suite.
    e2e::RunOptions options;
    options.args = {"whoami"};
    options.env = e2e::environment({{"HOME", home_.path().string()}});
    options.time_limit = std::chrono::seconds(60);
    e2e::RunResult outcome = e2e::run(e2e::zinthctl_path(), options);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: auth error: tokenCommand printed more than 1048576 bytes\n");
}

TEST_F(SigninToken, ClientCredentialsWithTheSecretFromTheEnvironmentOrTheFile) {
    h::IssuerServer issuer;
    const std::string secret = "machine-secret";
    struct Case {
        std::string config_secret;              // empty: none in the file
        // An unset variable and an empty one are different cases: nullopt leaves it out of the
        // environment, "" sets it to nothing.
        std::optional<std::string> env_secret;  // ZINTHCTL_CLIENT_SECRET
        bool succeeds;
    };
    // The environment wins over the file. A right secret in the file fails when the variable holds
    // a wrong one, and also when the variable is set but empty: it does not fall back to the file.
    for (const Case& c : std::vector<Case>{{secret, std::nullopt, true},
                                           {"", secret, true},
                                           {secret, std::string("wrong-secret"), false},
                                           {secret, std::string(""), false}}) {
        std::string extra =
            c.config_secret.empty() ? "" : "      clientSecret: " + c.config_secret + "\n";
        h::write_config(home_.path(), h::oidc_section(issuer.url(), extra));
        std::map<std::string, std::string> env;
        if (c.env_secret) env["ZINTHCTL_CLIENT_SECRET"] = *c.env_secret;
        e2e::RunResult outcome = whoami(env);
        std::string label = c.config_secret + "/" + c.env_secret.value_or("unset");
        if (c.succeeds) {
            EXPECT_EQ(outcome.status, 0) << label << outcome.err;
            EXPECT_TRUE(outcome.out.starts_with("Subject:       service-account-zinthctl\n"))
                << label;
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_EQ(outcome.status, 1) << label;
            EXPECT_EQ(outcome.err,
                      "Client credentials auth failed: client credentials token exchange failed: "
                      "Failed fetching "
                      "token: Server returned error response: invalid_client: Invalid client "
                      "credentials\n" +
                          NOT_LOGGED_IN)
                << label;
        }
        EXPECT_EQ(h::leaked(outcome.err, {secret, c.env_secret.value_or("")}),
                  std::vector<std::string>{})
            << label;
    }
    // Nothing is stored by the grant.
    EXPECT_FALSE(std::filesystem::exists(h::credentials_path(home_.path())));
}

TEST_F(SigninToken, TokenCommandAndStaticToken) {
    std::string token = jwt(R"({"sub":"from-command"})");
    // auth is configuration text, already indented to sit under the context's auth entry.
    // out_start is only the beginning of the expected output, so an empty one accepts anything,
    // while err must match exactly.
    struct Case {
        std::string auth;
        int status;
        std::string out_start, err;
    };
    // The first command prints two spaces before the token and a newline after it, so both must be
    // trimmed. The second fails although a static token is configured beside it: a failing command
    // is final, with no fallback. `true` succeeds but prints nothing, and that empty token is
    // reported as an invalid JWT.
    for (const Case& c : std::vector<Case>{
             {"      tokenCommand: printf '  %s\\n' " + token + "\n", 0,
              "Subject:       from-command\n", ""},
             {"      tokenCommand: echo leaked-output; echo leaked-error >&2; exit 3\n      "
              "token: " +
                  token + "\n",
              1, "", "Error: auth error: tokenCommand exited with status 3\n"},
             {"      tokenCommand: 'true'\n", 1, "", "Error: auth error: invalid JWT format\n"},
             {"      token: " + jwt(R"({"sub":"static"})") + "\n", 0, "Subject:       static\n",
              ""},
             {"      token: opaque-static-token\n", 1, "",
              "Error: auth error: invalid JWT format\n"},
             {"      {}\n", 1, "", NOT_LOGGED_IN},
         }) {
        // "{}" is a marker, not text to pass on: write_config is called with no auth text, and the
        // file is then rewritten with an auth entry that is present but empty.
        h::write_config(home_.path(), "", c.auth == "      {}\n" ? "" : c.auth);
        if (c.auth == "      {}\n")
            e2e::write_file(home_.path() / ".zinthctl" / "config",
                            "currentContext: dev\ncontexts:\n  dev:\n    server: "
                            "http://127.0.0.1:1\n    auth: {}\n");
        e2e::RunResult outcome = whoami();
        EXPECT_EQ(outcome.status, c.status) << c.auth << outcome.err;
        EXPECT_TRUE(outcome.out.starts_with(c.out_start)) << c.auth << outcome.out;
        EXPECT_EQ(outcome.err, c.err) << c.auth;
        // Neither what a token command printed, on either stream, nor a static token that cannot
        // be parsed may be repeated in an error.
        EXPECT_EQ(h::leaked(outcome.err, {"leaked-output", "leaked-error", "opaque-static-token"}),
                  std::vector<std::string>{});
    }
}

TEST_F(SigninToken, TheTokenOptionWinsWithoutReadingAnything) {
    h::write_config(home_.path(), "");
    // Broken YAML on purpose: if the credentials were read despite --token, the command would end
    // with a parse error.
    e2e::write_file(h::credentials_path(home_.path()), "accessToken: [unclosed\n");
    // The exp claim is there but is not a whole number, and the output below treats it as missing.
    e2e::RunResult outcome = whoami({}, {"--token", jwt(R"({"sub":"flag","exp":1.5})")});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "Subject:       flag\nIssuer:        <unknown>\nRoles:         "
              "<none>\nOrganizations: <none>\n"
              "Token expires: <no exp claim>\n");
    // Without the option the unreadable file ends the command, whatever else is configured.
    h::write_config(home_.path(), "", "      token: " + jwt("{}") + "\n");
    outcome = whoami();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.starts_with("Error: config error: failed to parse ")) << outcome.err;
}

TEST_F(SigninToken, ValidStoredCredentialsAreUsedAsTheyAre) {
    h::write_config(home_.path(), "");
    std::string token =
        jwt(R"({"sub":"stored","organization":["a","b"],"realm_access":{"roles":["r"]}})");
    // A "null" expiry does not count as expired, and with no oidc section or refresh token the
    // stored token must do by itself. The output shows the roles claim as JSON and joins the
    // organizations with a comma and a space.
    h::write_credentials(home_.path(), token, "null", "null");
    e2e::RunResult outcome = whoami();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(
        outcome.out,
        "Subject:       stored\nIssuer:        <unknown>\nRoles:         {\"roles\":[\"r\"]}\n"
        "Organizations: a, b\nToken expires: <no exp claim>\n");
}

}  // namespace
