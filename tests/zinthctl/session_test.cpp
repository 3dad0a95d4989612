/*
 * Checks how a session settles its context, server, token and tenant, and what it reports when one
 * of them can't be found. Most tests build the session over an in-memory configuration, call
 * connect(), and then read the resolved values or ask for a tenant. The fixture's captured streams
 * show which notes were printed, so silent and ordinary sessions can be told apart. The last tests
 * go through Session::open() instead, which reads or creates a configuration file under a
 * temporary home.
 */
#include "zinthctl/session.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "oidc_issuer/jwt.hpp"
#include "zinthctl/support.hpp"
#include "zinthctl_config/support.hpp"

namespace zinthctl {
namespace {

using cli::Resource;
using cli::ResourceKind;
using zinthctl_config::ContextConfig;
using zinthctl_config::ZinthCtlConfig;

using zinthctl_test::one_context;
using Fixture = zinthctl_test::SessionFixture;

// The resolved tenant as text, "<none>" for no tenant, "<error>" for a failure.
std::string shown(const std::expected<std::optional<std::string>, CliError>& tenant) {
    // The failure has to be tested first, since the inner optional exists only when the expected
    // holds a value. The three outcomes thus become distinct strings that a single EXPECT_EQ can
    // compare.
    if (!tenant) return "<error>";
    return tenant->value_or("<none>");
}

TEST(RequireName, MissingNameIsTheCommandsMissingArgument) {
    EXPECT_EQ(require_name(Resource{ResourceKind::DataViews, "sales"}, "delete"), "sales");
    EXPECT_EQ(require_name(Resource{ResourceKind::DataViews, ""}, "delete"), "");
    // Only an absent name is refused. The second argument is the command's name and goes into the
    // message, so "describe" gives "describe requires a resource name".
    const auto missing = require_name(Resource{ResourceKind::Tenants, std::nullopt}, "describe");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing argument: describe requires a resource name");
}

TEST(RequireHistory, OnlyKindsThatKeepAHistoryPass) {
    for (ResourceKind kind :
         {ResourceKind::DataSources, ResourceKind::DataViews, ResourceKind::Outputs}) {
        EXPECT_TRUE(require_history(kind, "history"));
    }
    // The word passed in opens the message, so a refused rollback is reported as rollback even
    // though the check is the same one history uses.
    const auto refused = require_history(ResourceKind::Tenants, "rollback");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, CliError::Kind::MissingArgument);
    EXPECT_EQ(refused.error().text(),
              "missing argument: rollback is only available for data-sources, data-views, and "
              "outputs");
}

TEST(SessionConnect, ResolvesContextThenServerBeforeTheToken) {
    Fixture f;
    // No context at all: the context step fails first.
    auto none = f.session(ZinthCtlConfig{}, {.token = "t"});
    // A token is supplied in both halves of this test, so neither failure can come from the token
    // step.
    auto connected = none.connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().kind, CliError::Kind::Config);
    EXPECT_EQ(connected.error().text(),
              "config error: no contexts configured. Run `zinthctl config init` to set up.");

    // A context without a server and no --server: the server step fails.
    auto serverless = f.session(one_context({}), {.token = "t"});
    connected = serverless.connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().text(),
              "config error: no server configured. Set --server, ZINTHCTL_SERVER, or 'server' in "
              "~/.zinthctl/config");
    // The failure is kept: asking again gives the same answer.
    EXPECT_EQ(serverless.connect().error().text(), connected.error().text());
    // Both failures travel back in the returned error alone; connect() prints nothing, which
    // leaves the reporting to its caller.
    EXPECT_EQ(f.err.str(), "");
}

TEST(SessionConnect, FlagsWinOverTheContext) {
    Fixture f;
    ContextConfig context;
    context.server = "https://ctx.example/";
    ZinthCtlConfig config = one_context(context);
    config.contexts.emplace("other", ContextConfig{});
    auto session =
        f.session(std::move(config), {.context = "dev", .server = "https://flag//", .token = "t"});
    ASSERT_TRUE(session.connect());
    EXPECT_EQ(session.context_name(), "dev");
    EXPECT_EQ(session.server(), "https://flag");
    EXPECT_EQ(session.token(), "t");
    // The context is handed back as configured: it keeps its own server and trailing slash, even
    // though the session connects elsewhere.
    EXPECT_EQ(session.context().server, "https://ctx.example/");

    // What connect() found survives a move of the session.
    Session moved(std::move(session));
    EXPECT_EQ(moved.context().server, "https://ctx.example/");
    EXPECT_EQ(moved.context_name(), "dev");
}

TEST(SessionTenantFor, TenantsNeedNoTenantOtherKindsDo) {
    ContextConfig context;
    // This context is shared by the three blocks below and changed between them, while each block
    // builds a fresh fixture and session. The blocks therefore depend on their order: tenant from
    // the flag, then from the context's default, then from nowhere.
    context.server = "https://s";
    {
        Fixture f;
        auto session = f.session(one_context(context), {.token = "", .tenant = "acme"});
        ASSERT_TRUE(session.connect());
        // The tenants kind looks at nothing, not even a given tenant.
        EXPECT_EQ(shown(session.tenant_for(Resource{ResourceKind::Tenants, std::nullopt})),
                  "<none>");
        EXPECT_EQ(shown(session.tenant_for(Resource{ResourceKind::Outputs, std::nullopt})), "acme");
    }
    {
        Fixture f;
        context.default_tenant = "beta";
        auto session = f.session(one_context(context), {.token = ""});
        ASSERT_TRUE(session.connect());
        EXPECT_EQ(shown(session.tenant_for(Resource{ResourceKind::DataViews, std::nullopt})),
                  "beta");
    }
    {
        Fixture f;
        // Clears the default left by the previous block; otherwise "beta" would still be found and
        // nothing would be missing.
        context.default_tenant.reset();
        auto session = f.session(one_context(context), {.token = ""});
        ASSERT_TRUE(session.connect());
        const auto missing = session.tenant_for(Resource{ResourceKind::DataSources, std::nullopt});
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().kind, CliError::Kind::MissingArgument);
        // The same absence has two readings: tenant_for() makes it an error for a kind that needs
        // a tenant, while optional_tenant() returns an empty value and leaves the decision to the
        // caller.
        EXPECT_EQ(session.optional_tenant(), std::nullopt);
        EXPECT_EQ(f.err.str(), "");
    }
}

// The tenant taken from the token is announced, except in a silent session.
TEST(SessionTenantFor, OnlyASilentSessionKeepsTheNoteToItself) {
    ContextConfig context;
    context.server = "https://s";
    // The claim lists a single organization, which is what allows a tenant to be picked without a
    // flag or a default.
    const std::string token = oidc_issuer::unsigned_jwt(R"({"organization":["acme"]})");
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        Fixture f;
        auto session = f.session(one_context(context), {.token = token}, {.silent = silent});
        ASSERT_TRUE(session.connect());
        EXPECT_EQ(shown(session.tenant_for(Resource{ResourceKind::Outputs, std::nullopt})), "acme");
        EXPECT_EQ(session.optional_tenant(), "acme");
        // Two calls asked for the tenant, so the note appears twice: each call announces it again
        // rather than only the first. A silent session resolves the same tenant and writes
        // nothing.
        EXPECT_EQ(f.err.str(), silent ? ""
                                      : "Using tenant 'acme' from JWT (single organization)\n"
                                        "Using tenant 'acme' from JWT (single organization)\n");
        EXPECT_EQ(f.out.str(), "");
    }
}

TEST(SessionOptions, CompletionIsSilentWithAFiveSecondStep) {
    // Five seconds is 5000 ms. Default options differ in both respects: they print notes and set
    // no limit on a step.
    const SessionOptions options = SessionOptions::completion();
    EXPECT_TRUE(options.silent);
    EXPECT_EQ(options.step_limit, std::chrono::milliseconds(5000));
    EXPECT_FALSE(SessionOptions{}.silent);
    EXPECT_EQ(SessionOptions{}.step_limit, std::nullopt);
}

// Gives each test a temporary home, so Session::open() works on files there and not on the
// configuration of whoever runs the tests.
class SessionOpen : public zinth_test::TempHome {};

TEST_F(SessionOpen, CreatesTheFirstRunContextAndNotesItUnlessSilent) {
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        // Each pass must be a first run. Without this, the second pass would find the file the
        // first one created, and its missing note would prove nothing about silence.
        std::filesystem::remove_all(config_dir());
        Fixture f;
        auto session = Session::open({}, fixed_environment({}), Console{f.in, f.out, f.err},
                                     {.silent = silent});
        ASSERT_TRUE(session) << session.error().text();
        EXPECT_EQ(session->config().contexts.size(), 1u);
        // The new context is also saved to disk, in a silent session too; silence affects only the
        // note.
        EXPECT_TRUE(std::filesystem::exists(config_file()));
        if (silent) {
            EXPECT_EQ(f.err.str(), "");
        } else {
            // Only the start of the note is compared, so the details inside the parentheses may
            // vary.
            EXPECT_TRUE(f.err.str().starts_with("Created default context (")) << f.err.str();
        }
        EXPECT_EQ(f.out.str(), "");
    }
}

TEST_F(SessionOpen, AnUnreadableConfigurationIsTheCommandsError) {
    // The bracket opens a YAML list that is never closed, so the text can't be parsed. A file that
    // exists but is broken must give an error, not be replaced by a first-run context.
    write_config("contexts: [\n");
    Fixture f;
    auto session = Session::open({}, fixed_environment({}), Console{f.in, f.out, f.err});
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind, CliError::Kind::Config);
}

}  // namespace
}  // namespace zinthctl
