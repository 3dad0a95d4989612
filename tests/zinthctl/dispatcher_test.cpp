/*
 * Checks the steps that run before a command is carried out: taking the resource name, choosing
 * the tenant, building the client and recognising a completion request. The functions are called
 * directly with hand-made resources, contexts and environments, so no server is involved. Several
 * tests pin down which step is allowed to fail first, because that decides the error a user sees.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "zinthctl/completion/request.hpp"
#include "zinthctl/dispatcher.hpp"

namespace zinthctl {
namespace {

using cli::Resource;
using cli::ResourceKind;

// The resolved tenant as text, "<none>" for no tenant, "<error>" for a failure.
std::string shown(const std::expected<std::optional<std::string>, CliError>& tenant) {
    if (!tenant) return "<error>";
    return tenant->value_or("<none>");
}

// Only an absent name is an error. An empty one is passed through as given, so callers cannot take
// the result to be non-empty.
TEST(RequireName, MissingNameIsTheCommandsMissingArgument) {
    EXPECT_EQ(require_name(Resource{ResourceKind::DataViews, "sales"}, "delete"), "sales");
    EXPECT_EQ(require_name(Resource{ResourceKind::DataViews, ""}, "delete"), "");
    const auto missing = require_name(Resource{ResourceKind::Tenants, std::nullopt}, "describe");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing argument: describe requires a resource name");
}

TEST(ResolveTenantFor, TenantsNeedNoTenantOtherKindsDo) {
    zinthctl_config::ContextConfig context;
    std::ostringstream err;
    // The tenants kind looks at nothing, not even a given tenant.
    EXPECT_EQ(shown(resolve_tenant_for(Resource{ResourceKind::Tenants, std::nullopt}, "acme",
                                       context, "", err)),
              "<none>");
    // From here on the order of sources shows: a tenant given with the command is used first, then
    // the context's default, and with neither the call fails.
    EXPECT_EQ(shown(resolve_tenant_for(Resource{ResourceKind::Outputs, std::nullopt}, "acme",
                                       context, "", err)),
              "acme");
    context.default_tenant = "beta";
    EXPECT_EQ(shown(resolve_tenant_for(Resource{ResourceKind::DataViews, std::nullopt},
                                       std::nullopt, context, "", err)),
              "beta");
    context.default_tenant.reset();
    const auto missing = resolve_tenant_for(Resource{ResourceKind::DataSources, std::nullopt},
                                            std::nullopt, context, "", err);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, CliError::Kind::MissingArgument);
    // The failure is reported through the result alone; nothing has been written to the stream.
    EXPECT_EQ(err.str(), "");
}

TEST(BuildClient, ResolvesContextThenServerBeforeTheToken) {
    zinthctl_config::ZinthCtlConfig config;
    cli::Cli cli;
    // No context at all: the context step fails first.
    auto client = build_client(cli, config);
    ASSERT_FALSE(client);
    // No token is set either, yet the error is about the configuration, so the context is looked
    // up before the token.
    EXPECT_EQ(client.error().kind, CliError::Kind::Config);
    // A context without a server and no --server: the server step fails.
    config.contexts.emplace("a", zinthctl_config::ContextConfig{});
    // With a token present, the failure that follows can only come from the missing server.
    cli.token = "t";
    client = build_client(cli, config);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(),
              "config error: no server configured. Set --server, ZINTHCTL_SERVER, or 'server' in "
              "~/.zinthctl/config");
}

TEST(CompletionRequest, OnlyANonEmptyValueOtherThanZeroAsks) {
    using completion::completion_requested;
    EXPECT_FALSE(completion_requested(fixed_environment({})));
    EXPECT_FALSE(completion_requested(fixed_environment({{"COMPLETE", ""}})));
    EXPECT_FALSE(completion_requested(fixed_environment({{"COMPLETE", "0"}})));
    EXPECT_TRUE(completion_requested(fixed_environment({{"COMPLETE", "bash"}})));
    // The value is compared as text, not as a number, so "00" differs from "0" and asks for
    // completion.
    EXPECT_TRUE(completion_requested(fixed_environment({{"COMPLETE", "00"}})));
}

}  // namespace
}  // namespace zinthctl
