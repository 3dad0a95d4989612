// zinthctl against a hostile network: a redirect cannot carry a request body to another
// origin, a proxy's password never reaches a message, and long texts from outside are quoted
// in part.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "e2e/engine_support.hpp"
#include "e2e/issuer_support.hpp"

namespace e2e::resources {
namespace {

namespace h = e2e::issuer;

const std::string PASSWORD = "s3cret-pw";
const std::string DATA_SOURCE =
    "kind: DataSource\nname: ds1\ntenant: t1\nconfig:\n  postgres:\n"
    "    connection_string: postgresql://app:" +
    PASSWORD + "@db/sales\n";

// Every line of `text` is at most `limit` bytes.
::testing::AssertionResult lines_within(const std::string& text, size_t limit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end - start > limit)
            return ::testing::AssertionFailure() << "a line of " << (end - start) << " bytes";
        start = end + 1;
    }
    return ::testing::AssertionSuccess();
}

class HostileNetwork : public EngineTest {};

TEST_F(HostileNetwork, ARedirectedDataSourceBodyNeverReachesAnotherOrigin) {
    seed_tenant("t1");
    write_file(home_.path() / "ds.yaml", DATA_SOURCE);
    // A second engine on another port: another origin, recording what reaches it.
    engine::Engine elsewhere;
    ASSERT_TRUE(elsewhere.bind());
    elsewhere.start();
    struct Case {
        std::string status;
        std::string method;
        std::string path;  // below /api/v1/admin
        bool exists;       // the data source is there already: apply replaces it
    };
    const std::vector<Case> cases = {
        {"307", "POST", "/tenants/t1/data-sources", false},
        {"308", "POST", "/tenants/t1/data-sources", false},
        {"307", "PUT", "/tenants/t1/data-sources/ds1", true},
        {"308", "PUT", "/tenants/t1/data-sources/ds1", true},
    };
    for (const Case& c : cases) {
        const std::string label = c.status + " " + c.method;
        if (c.exists && engine_.seed("GET", "/tenants/t1/data-sources/ds1", "").status == 404)
            seed("POST", "/tenants/t1/data-sources", R"({"name":"ds1","config":)" + POSTGRES + "}");
        ASSERT_TRUE(set_option("status", c.status));
        ASSERT_TRUE(set_option("method", c.method));
        ASSERT_TRUE(set_option("only", "/api/v1/admin" + c.path));
        ASSERT_TRUE(set_option("location", elsewhere.base_url() + "/api/v1/admin" + c.path));
        elsewhere.clear_log();
        const RunResult result = zinthctl({"apply", "-f", (home_.path() / "ds.yaml").string()});
        EXPECT_EQ(result.status, 1) << label;
        EXPECT_TRUE(result.err.ends_with(
            "Error: HTTP error: error following redirect for url (" + admin(c.path) +
            "): " + c.status + " redirect to another origin (" + elsewhere.base_url() +
            ") not followed: the request body stays with its origin\n"))
            << label << ": " << result.err;
        EXPECT_TRUE(elsewhere.log().empty()) << label;
        EXPECT_EQ(result.err.find(PASSWORD), std::string::npos) << label;
        ASSERT_TRUE(set_option("status", "0"));
    }
    elsewhere.stop();
}

TEST_F(HostileNetwork, ARedirectWithinTheOriginKeepsTheBody) {
    seed_tenant("t1");
    write_file(home_.path() / "ds.yaml", DATA_SOURCE);
    ASSERT_TRUE(set_option("status", "307"));
    ASSERT_TRUE(set_option("method", "POST"));
    ASSERT_TRUE(set_option("once", "true"));
    ASSERT_TRUE(set_option("location", admin("/tenants/t1/data-sources")));
    clear_log();
    const RunResult result = zinthctl({"apply", "-f", (home_.path() / "ds.yaml").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> posted;
    for (const standin::LoggedRequest& request : log())
        if (request.method == "POST") posted.push_back(request.body);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1], posted[0]);
    EXPECT_NE(posted[1].find(PASSWORD), std::string::npos);
}

// What the user sees of a proxy, in login and refresh errors alike.
class ProxyPasswords : public ::testing::Test {
  protected:
    RunResult zinthctl(std::vector<std::string> args, std::map<std::string, std::string> env) {
        // No NO_PROXY: the proxy applies to loopback too.
        env.emplace("NO_PROXY", "");
        env.emplace("no_proxy", "");
        return run_zinthctl(home_.path(), std::move(args), environment(std::move(env)));
    }
    TempDir home_;
};

TEST_F(ProxyPasswords, AProxyIsQuotedWithoutItsUserInfo) {
    h::IssuerServer issuer;
    ASSERT_FALSE(issuer.url().empty());
    const std::string long_password = "Pa#" + std::string(300, 'S');
    struct Case {
        std::string variable;
        std::string proxy;
        std::string password;  // as typed
        std::string shown;     // how the message quotes it
    };
    const std::vector<Case> cases = {
        {"http_proxy", "http://alice:PW@proxy host:3128", "PW", "'http://proxy host:3128'"},
        {"HTTP_PROXY", "alice:PW@proxy host:3128", "PW", "'proxy host:3128'"},
        {"ALL_PROXY", "nope://alice:PW@127.0.0.1:3128", "PW", "'nope://127.0.0.1:3128'"},
        // What would end the authority, inside the password, as typed and percent-encoded.
        {"http_proxy", "http://alice:Pa#ss-SECRET@127.0.0.1:3128", "Pa#ss-SECRET",
         "'http://127.0.0.1:3128'"},
        {"http_proxy", "http://alice:Pa/ss?SECRET@127.0.0.1:3128", "Pa/ss?SECRET",
         "'http://127.0.0.1:3128'"},
        {"http_proxy", "http://alice:Pa@ss#SECRET@127.0.0.1:3128", "Pa@ss#SECRET",
         "'http://127.0.0.1:3128'"},
        {"http_proxy", "http://alice:Pa%23ss%40SECRET@proxy host:3128", "Pa%23ss%40SECRET",
         "'http://proxy host:3128'"},
        // libcurl quotes a long proxy cut short.
        {"http_proxy", "http://alice:" + long_password + "@127.0.0.1:3128", long_password,
         "'http://127.0.0.1:3128'"},
    };
    for (const Case& c : cases) {
        // Login: discovery is the first request.
        std::filesystem::remove_all(home_.path() / ".zinthctl");
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        const RunResult login = zinthctl({"login"}, {{c.variable, c.proxy}});
        EXPECT_EQ(login.status, 1) << c.proxy;
        EXPECT_TRUE(login.err.starts_with("Error: auth error: failed to reach OIDC issuer: "))
            << login.err;
        // Refresh: stored credentials that have expired.
        h::write_credentials(home_.path(), "stored-access", "stored-refresh",
                             "2020-01-01T00:00:00+00:00");
        const RunResult refresh = zinthctl({"whoami"}, {{c.variable, c.proxy}});
        EXPECT_EQ(refresh.status, 1) << c.proxy;
        EXPECT_TRUE(refresh.err.starts_with("Token refresh failed: ")) << refresh.err;
        for (const RunResult* result : {&login, &refresh}) {
            EXPECT_NE(result->err.find(c.shown), std::string::npos) << result->err;
            EXPECT_TRUE(shows_no_part_of(*result, c.password));
        }
    }
}

// Long texts from outside: each message quotes a readable part and says how much it left out.
TEST_F(HostileNetwork, ALongErrorBodyIsQuotedInPart) {
    const size_t size = size_t(1) << 20;
    const std::string page(size, 'E');
    const std::string quoted =
        std::string(400, 'E') + "\u2026 (" + std::to_string(size - 400) + " bytes cut)";
    struct Case {
        std::string content_type;
        std::string body;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"text/html", page, "Error: API error (500 Internal Server Error): " + quoted + "\n"},
        {"application/json", R"({"error":{"code":"BOOM","message":")" + page + "\"}}",
         "Error: API error (500 BOOM): " + quoted + "\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(set_option("status", "500"));
        ASSERT_TRUE(set_option("content-type", c.content_type));
        ASSERT_TRUE(set_option("body", c.body));
        const RunResult result = zinthctl({"get", "tenants"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err) << c.content_type;
    }
}

class LongIssuerTexts : public ::testing::Test {
  protected:
    RunResult zinthctl(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return run_zinthctl(home_.path(), std::move(args), environment(std::move(env)));
    }
    TempDir home_;
};

TEST_F(LongIssuerTexts, ALongLocationIsQuotedInPart) {
    TempDir certs;
    ASSERT_TRUE(h::make_test_certificates(certs.path()));
    const std::string cert = (certs.path() / "server.pem").string();
    const std::string key = (certs.path() / "server.key").string();
    // A redirect from https to http is refused, and its Location quoted.
    const std::string location = "http://127.0.0.1:1/" + std::string(90000, 'L');
    h::IssuerServer issuer({"--https", cert, key, "--discovery-redirect", location});
    ASSERT_FALSE(issuer.url().empty());
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    const RunResult result =
        zinthctl({"login"}, {{"SSL_CERT_FILE", (certs.path() / "ca.pem").string()}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: auth error: failed to reach OIDC issuer: refused redirect from https to "
              "http (" +
                  location.substr(0, 400) + "\u2026 (" + std::to_string(location.size() - 400) +
                  " bytes cut))\n");
}

TEST_F(LongIssuerTexts, ALongIssuerErrorIsQuotedInPart) {
    const std::string description(50000, 'D');
    // Login: the poll's error answer.
    h::IssuerServer refusing_login(
        {"--interval", "0", "--poll-error", "nope", "--poll-error-description", description});
    h::write_config(home_.path(), h::oidc_section(refusing_login.url()));
    const RunResult login = zinthctl({"login"});
    EXPECT_EQ(login.status, 1);
    const std::string shown_login = "nope \u2014 " + description;
    EXPECT_EQ(login.err, "Error: auth error: " + shown_login.substr(0, 400) + "\u2026 (" +
                             std::to_string(shown_login.size() - 400) + " bytes cut)\n");

    // Refresh: the token endpoint's error answer.
    h::IssuerServer refusing_refresh({"--reject-refresh", "--poll-error-description", description});
    h::write_config(home_.path(), h::oidc_section(refusing_refresh.url()));
    h::write_credentials(home_.path(), "stored-access", "stored-refresh",
                         "2020-01-01T00:00:00+00:00");
    const RunResult whoami = zinthctl({"whoami"});
    EXPECT_EQ(whoami.status, 1);
    EXPECT_TRUE(lines_within(whoami.err, 600)) << whoami.err.size();
    const std::string shown_refresh =
        "Server returned error response: invalid_grant: " + description;
    EXPECT_TRUE(whoami.err.starts_with(
        "Token refresh failed: token refresh failed: Failed fetching token: " +
        shown_refresh.substr(0, 400) + "\u2026 (" + std::to_string(shown_refresh.size() - 400) +
        " bytes cut)\n"))
        << whoami.err.substr(0, 600);
}

}  // namespace
}  // namespace e2e::resources
