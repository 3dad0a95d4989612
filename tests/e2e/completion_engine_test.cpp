// Dynamic completion of names served by the engine: tenants with their display names, and
// the data sources, data views and outputs of the tenant that completion finds.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"
#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

struct Offered {
    V values;
    V helps;
};

class EngineCompletion : public resources::EngineTest {
  protected:
    void SetUp() override {
        resources::EngineTest::SetUp();
        if (HasFatalFailure()) return;
        // The engine keeps tenants in creation order: zeta before alpha.
        seed_tenant("zeta", "Zeta \\u001b[31mRed\\u001b[0m");  // JSON text
        seed_tenant("acme", "");
        seed_tenant("alpha", "Alpha Inc");
        for (const char* name : {"sales", "stock", "returns"}) seed_view("acme", name);
        seed_view("alpha", "alpha-view");
        seed("POST", "/tenants/acme/data-sources",
             R"({"name":"pg","config":)" + resources::POSTGRES + "}");
        seed("POST", "/tenants/acme/outputs",
             R"({"name":"warehouse","config":)" + resources::SNOWFLAKE_OUTPUT + "}");
        write_file(home_.path() / ".zinthctl" / "config", config());
    }

    // "local" (current) and "other" reach the engine; "offline" has no server; "nowhere"
    // points at a port where nothing listens. Only "local" has a default tenant.
    std::string config() const {
        const std::string token = engine::test_token();
        return "currentContext: local\ncontexts:\n"
               "  local:\n    server: " +
               engine_.base_url() + "/\n    defaultTenant: acme\n" +
               "    auth:\n      token: " + token + "\n" +
               "  other:\n    server: " + engine_.base_url() +
               "\n    auth:\n      token: " + token +
               "\n  offline:\n    defaultTenant: acme\n    auth:\n      token: " + token + "\n" +
               "  nowhere:\n    server: http://127.0.0.1:9\n    defaultTenant: acme\n"
               "    auth:\n      token: " +
               token + "\n";
    }

    // Completes the last of `words` (after the program name) as bash's script asks.
    Offered complete(V words, std::map<std::string, std::string> env = {}) {
        RunOptions options;
        options.args = {"--", "zinthctl"};
        options.args.insert(options.args.end(), words.begin(), words.end());
        options.env = std::move(env);
        options.env["HOME"] = home_.path().string();
        options.env["COMPLETE"] = "bash";
        options.time_limit = std::chrono::seconds(30);
        config_before_ = read_file(home_.path() / ".zinthctl" / "config");
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = run(zinthctl_path(), options);
        elapsed_ = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 0);
        // Completion prints nothing but candidates, and changes no file.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(home_.path() / ".zinthctl" / "config"), config_before_);
        Offered offered;
        bool value = true;
        for (std::string& part : split_nul(result.out)) {
            (value ? offered.values : offered.helps).push_back(std::move(part));
            value = !value;
        }
        return offered;
    }

    std::string config_before_;
    std::chrono::steady_clock::duration elapsed_{};  // of the last complete()
};

// The shell waits about 5 s for the token step, whatever path it takes, and 5 s for the
// list: a token step that runs out offers nothing, well before two limits have passed.
constexpr auto ONE_LIMIT_AND_MARGIN = std::chrono::milliseconds(7500);

TEST_F(EngineCompletion, TenantsInServerOrderWithTheirDisplayNames) {
    const Offered offered = complete({"get", "tenants", ""});
    EXPECT_EQ(offered.values, (V{"zeta", "acme", "alpha"}));
    // A display name is only shown: its control characters are escaped; an empty one stays.
    EXPECT_EQ(offered.helps, (V{"Zeta \\u{1b}[31mRed\\u{1b}[0m", "", "Alpha Inc"}));
    EXPECT_EQ(complete({"-t", "a"}).values, (V{"acme", "alpha"}));
    EXPECT_EQ(complete({"describe", "tenant", "z"}).values, V{"zeta"});
    EXPECT_EQ(complete({"get", "--tenant=al"}).values, V{"--tenant=alpha"});
}

TEST_F(EngineCompletion, ResourcesOfTheTenantFoundForTheLine) {
    EXPECT_EQ(complete({"get", "data-views", ""}).values, (V{"returns", "sales", "stock"}));
    EXPECT_EQ(complete({"get", "data-views", "s"}).values, (V{"sales", "stock"}));
    EXPECT_EQ(complete({"delete", "data-sources", ""}).values, V{"pg"});
    EXPECT_EQ(complete({"history", "outputs", "w"}).values, V{"warehouse"});
    EXPECT_EQ(complete({"get", "data-views", "s"}).helps, (V{"", ""}));
    // The tenant: -t and --tenant= on the line, then ZINTHCTL_TENANT, then defaultTenant.
    EXPECT_EQ(complete({"-t", "alpha", "get", "data-views", ""}).values, V{"alpha-view"});
    // The cursor on the name, the tenant typed after it.
    EXPECT_EQ(
        complete({"get", "data-views", "", "--tenant=alpha"}, {{"ZINTHCTL_COMPLETE_INDEX", "3"}})
            .values,
        V{"alpha-view"});
    EXPECT_EQ(complete({"get", "data-views", ""}, {{"ZINTHCTL_TENANT", "alpha"}}).values,
              V{"alpha-view"});
    // bash hands the words over as typed: the tenant is read without its quotes.
    EXPECT_EQ(complete({"-t", "'alp'ha", "get", "data-views", ""}).values, V{"alpha-view"});
    EXPECT_EQ(complete({"-talpha", "get", "data-views", ""}).values,
              (V{"returns", "sales", "stock"}));
    // A tenant the engine does not know: the list call fails, nothing is offered.
    EXPECT_EQ(complete({"-t", "nosuch", "get", "data-views", ""}).values, V{});
}

TEST_F(EngineCompletion, ContextFromTheLineAndNeverTheServerOrTokenFlags) {
    // "other" has no default tenant: tenant names still, resource names not.
    EXPECT_EQ(complete({"--context", "other", "get", "tenants", ""}).values,
              (V{"zeta", "acme", "alpha"}));
    EXPECT_EQ(complete({"--context=other", "get", "data-views", ""}).values, V{});
    EXPECT_EQ(complete({"get", "data-views", ""}, {{"ZINTHCTL_CONTEXT", "other"}}).values, V{});
    // A context without a server offers nothing, whatever --server or ZINTHCTL_SERVER say.
    EXPECT_EQ(
        complete({"--context", "offline", "--server", engine_.base_url(), "get", "data-views", ""})
            .values,
        V{});
    EXPECT_EQ(complete({"get", "tenants", ""},
                       {{"ZINTHCTL_CONTEXT", "offline"}, {"ZINTHCTL_SERVER", engine_.base_url()}})
                  .values,
              V{});
    // --token and ZINTHCTL_TOKEN are not consulted: the context's token still works.
    EXPECT_EQ(
        complete({"--token", "bad", "get", "tenants", "ze"}, {{"ZINTHCTL_TOKEN", "bad"}}).values,
        V{"zeta"});
    // Nothing listens: nothing offered, nothing said.
    EXPECT_EQ(complete({"--context", "nowhere", "get", "data-views", ""}).values, V{});
}

TEST_F(EngineCompletion, FailedListCallsOfferNothing) {
    ASSERT_TRUE(engine_.set_option("status", "500"));
    EXPECT_EQ(complete({"get", "tenants", ""}).values, V{});
    ASSERT_TRUE(engine_.set_option("status", "0"));
    ASSERT_TRUE(engine_.set_option("body", "not json"));
    ASSERT_TRUE(engine_.set_option("status", "200"));
    EXPECT_EQ(complete({"get", "data-views", ""}).values, V{});
}

TEST_F(EngineCompletion, AHangingEngineGivesNoCandidates) {
    ASSERT_TRUE(engine_.set_option("delay-ms", "7000"));
    EXPECT_EQ(complete({"get", "data-views", ""}).values, V{});
}

TEST_F(EngineCompletion, AHangingTokenCommandGivesNoCandidates) {
    // complete() fails the test when the run outlives its 30 s safety net.
    write_file(home_.path() / ".zinthctl" / "config",
               "currentContext: slow\ncontexts:\n  slow:\n    server: " + engine_.base_url() +
                   "\n    defaultTenant: acme\n    auth:\n      tokenCommand: sleep 60\n");
    EXPECT_EQ(complete({"get", "data-views", ""}).values, V{});
    EXPECT_LT(elapsed_, ONE_LIMIT_AND_MARGIN);
    EXPECT_EQ(complete({"get", "tenants", ""}).values, V{});
    EXPECT_LT(elapsed_, ONE_LIMIT_AND_MARGIN);
}

TEST_F(EngineCompletion, ATokenStepOfSeveralRequestsEndsWithinOneLimit) {
    // Each token request is answered after 4.5 s: the refresh is rejected, and the
    // client-credentials grant that comes next would succeed after 9 s in all.
    issuer::IssuerServer slow({"--delay-ms", "4500", "--reject-refresh"});
    ASSERT_FALSE(slow.url().empty());
    write_file(home_.path() / ".zinthctl" / "config",
               "currentContext: svc\ncontexts:\n  svc:\n    server: " + engine_.base_url() +
                   "\n    defaultTenant: acme\n    oidc:\n      issuer: " + slow.url() +
                   "\n      clientId: zinthctl\n      clientSecret: machine-secret\n");
    const fs::path stored = home_.path() / ".zinthctl" / "credentials" / "svc";
    write_file(stored, "accessToken: old\nrefreshToken: spent\nexpiresAt: 2020-01-01T00:00:00Z\n");
    EXPECT_EQ(complete({"get", "data-views", ""}).values, V{});
    EXPECT_LT(elapsed_, ONE_LIMIT_AND_MARGIN);
    EXPECT_EQ(read_file(stored),
              "accessToken: old\nrefreshToken: spent\nexpiresAt: 2020-01-01T00:00:00Z\n");
}

TEST_F(EngineCompletion, AnAnswerWithinTheLimitIsOffered) {
    ASSERT_TRUE(engine_.set_option("delay-ms", "3000"));
    EXPECT_EQ(complete({"get", "data-views", "r"}).values, V{"returns"});
}

}  // namespace
}  // namespace e2e
