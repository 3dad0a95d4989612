// zinthctl's exchanges with the engine and the issuer as a user meets them: what a failed
// transfer says, redirects, the engine's status texts, secrets echoed back in an error, the
// server URL a user gives, and token answers the program cannot use.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/engine_support.hpp"
#include "e2e/issuer_support.hpp"
#include "oidc_issuer/issuer.hpp"

namespace e2e::resources {
namespace {

namespace h = e2e::issuer;

class Transport : public EngineTest {};

TEST_F(Transport, AFailedTransferNamesItsKindAndTheUrl) {
    seed_tenant("t1");
    const std::string tenants = admin("/tenants");
    struct Case {
        std::map<std::string, std::string> switches;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{{"truncate", "true"}},
         "Error: HTTP error: request or response body error for url (" + tenants + ")\n"},
        {{{"status", "307"}, {"location", tenants}},
         "Error: HTTP error: error following redirect for url (" + tenants + ")\n"},
    };
    for (const Case& c : cases) {
        for (const auto& [name, value] : c.switches) ASSERT_TRUE(set_option(name, value));
        const RunResult result = zinthctl({"get", "tenants"});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
        ASSERT_TRUE(set_option("status", "0"));
        ASSERT_TRUE(set_option("truncate", "false"));
        ASSERT_TRUE(set_option("location", ""));
    }
    // Ten redirects in a row are followed; the eleventh is the one refused.
    clear_log();
    ASSERT_TRUE(set_option("status", "307"));
    ASSERT_TRUE(set_option("location", tenants));
    (void)zinthctl({"get", "tenants"});
    EXPECT_EQ(requests().size(), 11u);

    // Nothing listens on port 1: the connection itself fails.
    write_config("http://127.0.0.1:1", "");
    const RunResult refused = zinthctl({"get", "tenants"});
    EXPECT_EQ(refused.err,
              "Error: connection failed: error sending request for url "
              "(http://127.0.0.1:1/api/v1/admin/tenants)\n");
    EXPECT_EQ(refused.status, 1);
}

TEST_F(Transport, ARedirectedDeleteIsRepeatedWhereItPoints) {
    seed_tenant("t1");
    seed_view("t1", "v1");
    ASSERT_TRUE(set_option("status", "307"));
    ASSERT_TRUE(set_option("only", "/api/v1/admin/tenants/t1/data-views/old"));
    ASSERT_TRUE(set_option("location", admin("/tenants/t1/data-views/v1")));
    clear_log();
    const RunResult result = zinthctl({"delete", "-y", "data-views", "old", "-t", "t1"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "data-view/old deleted\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "DELETE /api/v1/admin/tenants/t1/data-views/old",
                              "DELETE /api/v1/admin/tenants/t1/data-views/v1",
                          }));
    EXPECT_EQ(engine_.seed("GET", "/tenants/t1/data-views/v1", "").status, 404);
}

// A 301 or 302 (a proxy adding a trailing slash, say) would turn a DELETE or PATCH into a GET
// that changes nothing: the command fails, naming the redirect, and the store stays as it was.
TEST_F(Transport, ADeleteOrUpdateRedirectedBy301Or302FailsAndChangesNothing) {
    seed_tenant("t1", "Before");
    const std::string stored = engine_.seed("GET", "/tenants/t1", "").body;
    const std::string manifest = (home_.path() / "t1.yaml").string();
    write_file(manifest, "kind: Tenant\nname: t1\ndisplayName: After\n");
    const std::string tenant = admin("/tenants/t1");
    struct Case {
        std::string status;
        std::string method;
        std::vector<std::string> args;
        std::string location;  // a GET there would find the tenant, or no route
    };
    const std::vector<Case> cases = {
        {"301", "DELETE", {"delete", "-y", "tenants", "t1"}, tenant + "/"},
        {"302", "DELETE", {"delete", "-y", "tenants", "t1"}, tenant + "?moved"},
        {"301", "PATCH", {"apply", "-f", manifest}, tenant + "?moved"},
        {"302", "PATCH", {"apply", "-f", manifest}, tenant + "/"},
    };
    for (const Case& c : cases) {
        const std::string label = c.status + " " + c.method + " to " + c.location;
        ASSERT_TRUE(set_option("status", c.status));
        ASSERT_TRUE(set_option("method", c.method));
        ASSERT_TRUE(set_option("location", c.location));
        const RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.out, "") << label;
        EXPECT_EQ(result.err, "Error: HTTP error: error following redirect for url (" + tenant +
                                  "): " + c.status + " redirect to " + c.location +
                                  " not followed: a " + c.method +
                                  " request is not re-sent as a GET\n")
            << label;
        EXPECT_EQ(result.status, 1) << label;
        EXPECT_EQ(engine_.seed("GET", "/tenants/t1", "").body, stored) << label;
        ASSERT_TRUE(set_option("status", "0"));
    }
}

TEST_F(Transport, StatusTextsFollowTheRegistry) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"413", "Content Too Large"}, {"422", "Unprocessable Content"},
        {"418", "(Unused)"},          {"306", "(Unused)"},
        {"404", "Not Found"},         {"599", "UNKNOWN"},
    };
    for (const auto& [status, phrase] : cases) {
        ASSERT_TRUE(set_option("status", status));
        ASSERT_TRUE(set_option("body", "x"));
        const RunResult result = zinthctl({"get", "tenants"});
        EXPECT_EQ(result.err, "Error: API error (" + status + " " + phrase + "): x\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST_F(Transport, ASecretEchoedBackIsHiddenInEveryFormItWasSent) {
    seed_tenant("t1");
    // A password holding a quote, a backslash and a tab: its JSON form differs from it.
    const std::string secret = "pg://u:p\"w\\x\ty@db/app";
    const std::string manifest =
        "kind: DataSource\nname: ds1\ntenant: t1\nconfig:\n  postgres:\n"
        "    connection_string: \"pg://u:p\\\"w\\\\x\\ty@db/app\"\n";
    write_file(home_.path() / "m.yaml", manifest);
    const std::string sent_body =
        R"({"name":"ds1","config":{"postgres":{"reader_script":null,"writer_script":null,)"
        R"("connection_string":"[redacted]"}}})";
    struct Case {
        std::string echo;
        std::string err;
    };
    const std::vector<Case> cases = {
        // The body as it came: the password in its JSON-escaped form.
        {"raw", "Error: API error (400 Bad Request): " + sent_body + "\n"},
        // The body as the message of an error body: the same once it is decoded.
        {"message", "Error: API error (400 ECHO): " + sent_body + "\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set_option("status", "400"));
        ASSERT_TRUE(set_option("method", "POST"));
        ASSERT_TRUE(set_option("echo", c.echo));
        clear_log();
        const RunResult result = zinthctl({"apply", "-f", (home_.path() / "m.yaml").string()});
        EXPECT_EQ(result.status, 1) << c.echo;
        EXPECT_TRUE(result.err.ends_with(c.err)) << c.echo << ": " << result.err;
        ASSERT_EQ(log().size(), 2u) << c.echo;  // the look-up, then the create
        // The password did go out, JSON-escaped; none of its forms comes back.
        EXPECT_NE(log()[1].body.find(R"(p\"w\\x\ty)"), std::string::npos);
        for (const std::string& form :
             {secret, std::string(R"(p\"w\\x\ty)"), std::string(R"(p\\\"w\\\\x\\ty)")})
            EXPECT_EQ(result.err.find(form), std::string::npos) << c.echo << ": " << form;
    }
}

TEST_F(Transport, ASecretEchoedInAnotherEscapeIsNeverShown) {
    seed_tenant("t1");
    const std::string manifest =
        "kind: DataSource\nname: ds1\ntenant: t1\nconfig:\n  postgres:\n"
        "    connection_string: \"pg://u:p\u00e4ss/w<&>rd@db/app\"\n";
    write_file(home_.path() / "m.yaml", manifest);
    const std::string withheld = "[withheld: the server's text repeats a secret of the request]";
    struct Case {
        std::string content_type;
        std::string body;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"application/json",
         R"({"error":{"code":"ECHO","message":"{\"cs\":\"pg://u:p\\u00e4ss/w<&>rd@db/app\"}"}})",
         "Error: API error (400 ECHO): " + withheld + "\n"},
        {"application/json",
         R"({"error":{"code":"ECHO","message":"{\"cs\":\"pg:\\/\\/u:p)"
         "\u00e4"
         R"(ss\\/w<&>rd@db\\/app\"}"}})",
         "Error: API error (400 ECHO): " + withheld + "\n"},
        {"text/html", "<pre>pg://u:p\u00e4ss/w&lt;&amp;&gt;rd@db/app</pre>",
         "Error: API error (400 Bad Request): " + withheld + "\n"},
        {"text/html", "<pre>pg:&#47;&#x2F;u:p&#228;ss&#47;w&lt;&#38;&gt;rd@db/app</pre>",
         "Error: API error (400 Bad Request): " + withheld + "\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set_option("status", "400"));
        ASSERT_TRUE(set_option("method", "POST"));
        ASSERT_TRUE(set_option("content-type", c.content_type));
        ASSERT_TRUE(set_option("body", c.body));
        clear_log();
        const RunResult result = zinthctl({"apply", "-f", (home_.path() / "m.yaml").string()});
        EXPECT_EQ(result.status, 1) << c.body;
        EXPECT_EQ(result.err, c.err) << c.body;
        ASSERT_EQ(log().size(), 2u) << c.body;  // the look-up, then the create
        for (std::string_view part : {"ss/w", "ss\\/w", "p\u00e4ss", "\\u00e4", "&#228;"}) {
            EXPECT_EQ(result.out.find(part), std::string::npos) << part << ": " << result.out;
            EXPECT_EQ(result.err.find(part), std::string::npos) << part << ": " << result.err;
        }
    }
}

TEST_F(Transport, AServerUrlWithAQueryOrFragmentIsRefusedWhereSetAndWhereUsed) {
    seed_tenant("t1");
    seed_view("t1", "v1");
    const std::filesystem::path config = home_.path() / ".zinthctl" / "config";
    const std::string before = read_file(config);
    auto refusal = [](const std::string& url) {
        return "Error: config error: invalid server URL '" + url +
               "': a server URL takes no query ('?') or fragment ('#')\n";
    };
    const std::string base = engine_.base_url();

    // Where it is set: nothing is written.
    const std::vector<std::pair<std::vector<std::string>, std::string>> setters = {
        {{"config", "set-context", "other", "--server", "https://host/#x"}, "https://host/#x"},
        {{"config", "set", "server", "https://host/?a=b"}, "https://host/?a=b"},
    };
    for (const auto& [args, url] : setters) {
        const RunResult result = zinthctl(args);
        EXPECT_EQ(result.err, refusal(url)) << url;
        EXPECT_EQ(result.status, 1) << url;
        EXPECT_EQ(read_file(config), before) << url;
    }

    // Where it is used, from the option, the environment or the context: nothing is sent.
    clear_log();
    const std::string fragment = base + "/#x";
    const std::string query = base + "/?a=b";
    const RunResult by_option =
        zinthctl({"--server", fragment, "delete", "-y", "data-views", "v1", "-t", "t1"});
    EXPECT_EQ(by_option.out, "");
    EXPECT_EQ(by_option.err, refusal(base + "/#x"));
    EXPECT_EQ(by_option.status, 1);
    const RunResult by_env = zinthctl({"delete", "-y", "data-views", "v1", "-t", "t1"}, "",
                                      {{"ZINTHCTL_SERVER", query}});
    EXPECT_EQ(by_env.err, refusal(base + "/?a=b"));
    EXPECT_EQ(by_env.status, 1);
    write_config(base + "?a=b", "");
    const RunResult by_context = zinthctl({"get", "tenants"});
    EXPECT_EQ(by_context.err, refusal(base + "?a=b"));
    EXPECT_EQ(by_context.status, 1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Transport, AServerUrlsPasswordIsNeverShown) {
    const std::string host = engine_.base_url().substr(std::string("http://").size());
    struct Case {
        std::string password;  // as typed
        std::string error;     // where the message of the option's use starts, or empty
    };
    const std::vector<Case> cases = {
        {"pa#ss-SECRET", "Error: config error: invalid server URL 'http://" + host + "'"},
        {"pa?ss-SECRET", "Error: config error: invalid server URL 'http://" + host + "'"},
        {"pa/ss-SECRET", "Error: HTTP error: builder error"},
        {"pa@ss#/-SECRET", "Error: config error: invalid server URL 'http://" + host + "'"},
        // Percent-encoded, the URL is usable, and used.
        {"pa%23ss%40-SECRET", ""},
    };
    for (const Case& c : cases) {
        const std::string url = "http://alice:" + c.password + "@" + host;
        clear_log();
        std::vector<RunResult> results;
        results.push_back(zinthctl({"--server", url, "get", "tenants"}));
        EXPECT_TRUE(results.back().err.starts_with(c.error)) << results.back().err;
        results.push_back(zinthctl({"get", "tenants"}, "", {{"ZINTHCTL_SERVER", url}}));
        results.push_back(zinthctl({"config", "set-context", "other", "--server", url}));
        write_config(url, "");
        results.push_back(zinthctl({"get", "tenants"}));
        results.push_back(zinthctl({"config", "view"}));
        for (const RunResult& result : results) EXPECT_TRUE(shows_no_part_of(result, c.password));
        EXPECT_EQ(requests().empty(), !c.error.empty()) << url;
    }
}

// ---- Sign-in ------------------------------------------------------------------------------

class TransportSignin : public ::testing::Test {
  protected:
    RunResult zinthctl(std::vector<std::string> args) {
        return run_zinthctl(home_.path(), std::move(args), environment());
    }
    std::filesystem::path credentials() const { return h::credentials_path(home_.path()); }

    TempDir home_;
};

TEST_F(TransportSignin, ATokenWithAControlCharacterIsRefusedAndNothingIsStored) {
    for (std::string which : {"access", "refresh"}) {
        h::IssuerServer issuer({"--interval", "0", "--auto-approve", "--token-newline", which});
        ASSERT_FALSE(issuer.url().empty());
        std::filesystem::remove_all(home_.path() / ".zinthctl");
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        const RunResult result = zinthctl({"login"});
        EXPECT_EQ(result.status, 1) << which;
        EXPECT_EQ(result.err, "Error: auth error: invalid token response: " + which +
                                  "_token holds a control character\n")
            << which;
        EXPECT_FALSE(std::filesystem::exists(credentials())) << which;
    }
}

TEST_F(TransportSignin, ARefreshedTokenWithAControlCharacterIsRefusedAndNothingIsStored) {
    for (std::string which : {"access", "refresh"}) {
        oidc_issuer::Options options;
        options.auto_approve = true;
        oidc_issuer::Issuer issuer(options);
        ASSERT_TRUE(issuer.bind());
        issuer.start();
        std::filesystem::remove_all(home_.path() / ".zinthctl");
        h::write_config(home_.path(), h::oidc_section(issuer.issuer_url()));
        ASSERT_EQ(zinthctl({"login"}).status, 0);
        // The stored token has expired; the issuer's next answer holds a line feed.
        std::string stored = read_file(credentials());
        stored =
            stored.substr(0, stored.find("expiresAt: ")) + "expiresAt: 2020-01-01T00:00:00+00:00\n";
        write_file(credentials(), stored);
        ASSERT_TRUE(issuer.set_option("token-newline", which));

        const RunResult result = zinthctl({"whoami"});
        EXPECT_EQ(result.status, 1) << which;
        EXPECT_NE(result.err.find("token refresh failed: Failed fetching token: invalid token "
                                  "response: " +
                                  which + "_token holds a control character\n"),
                  std::string::npos)
            << which << ": " << result.err;
        EXPECT_EQ(read_file(credentials()), stored) << which;
        issuer.stop();
    }
}

TEST_F(TransportSignin, AnErrorAnswerToTheDeviceRequestShowsTheIssuersCode) {
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const std::vector<Case> cases = {
        // The issuer knows no client "zinthctl": 401 invalid_client with a description.
        {{"--client-id", "someone-else"},
         "Error: auth error: invalid_client \u2014 unknown client\n"},
        {{"--device-error", "invalid_scope"},
         "Error: auth error: invalid_scope \u2014 unknown error\n"},
    };
    for (const Case& c : cases) {
        h::IssuerServer issuer(c.options);
        ASSERT_FALSE(issuer.url().empty());
        std::filesystem::remove_all(home_.path() / ".zinthctl");
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        const RunResult result = zinthctl({"login"});
        EXPECT_EQ(result.out, "") << c.options[0];
        EXPECT_EQ(result.err, c.err) << c.options[0];
        EXPECT_EQ(result.status, 1) << c.options[0];
    }
}

}  // namespace
}  // namespace e2e::resources
