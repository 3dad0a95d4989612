// The dispatcher's order for commands that reach the server: the client (context, server,
// token) first, then the command's own argument check, then the tenant.
#include <gtest/gtest.h>

#include "e2e/support.hpp"

namespace {

TEST(Dispatch, MissingTokenComesBeforeTheMissingName) {
    e2e::TempDir home;
    const e2e::RunResult result = e2e::run_zinthctl(home.path(), {"delete", "data-views"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, e2e::FIRST_RUN_NOTE +
                              "Error: auth error: not logged in. Run `zinthctl login` or set "
                              "--token\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Dispatch, MissingNameComesBeforeTheTenant) {
    e2e::TempDir home;
    const e2e::RunResult result =
        e2e::run_zinthctl(home.path(), {"delete", "data-views"}, {{"ZINTHCTL_TOKEN", "t"}});
    EXPECT_EQ(result.err,
              e2e::FIRST_RUN_NOTE + "Error: missing argument: delete requires a resource name\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Dispatch, MissingTenantForATenantScopedKind) {
    e2e::TempDir home;
    const e2e::RunResult result =
        e2e::run_zinthctl(home.path(), {"--token", "t", "get", "outputs"});
    EXPECT_EQ(result.err, e2e::FIRST_RUN_NOTE +
                              "Error: missing argument: tenant is required. Use -t/--tenant or "
                              "set 'defaultTenant' in ~/.zinthctl/config\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Dispatch, NoServerConfigured) {
    e2e::TempDir home;
    e2e::write_file(home.path() / ".zinthctl" / "config",
                    "currentContext: bare\ncontexts:\n  bare: {}\n");
    const e2e::RunResult result = e2e::run_zinthctl(home.path(), {"--token", "t", "whoami"});
    EXPECT_EQ(result.err,
              "Error: config error: no server configured. Set --server, ZINTHCTL_SERVER, or "
              "'server' in ~/.zinthctl/config\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Dispatch, ColourFollowsTheEnvironmentEvenIntoAPipe) {
    e2e::TempDir home;
    const std::string plain = "Error: missing argument: delete requires a resource name\n";
    const std::string coloured =
        "\x1b[1;31mError:\x1b[0m missing argument: delete requires a resource name\n";
    const std::vector<std::string> args{"--token", "t", "delete", "tenants"};
    e2e::run_zinthctl(home.path(), {"config", "path"});  // first run
    EXPECT_EQ(e2e::run_zinthctl(home.path(), args, {{"CLICOLOR_FORCE", "1"}}).err, coloured);
    EXPECT_EQ(e2e::run_zinthctl(home.path(), args, {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", ""}}).err,
              coloured);
    EXPECT_EQ(e2e::run_zinthctl(home.path(), args, {{"NO_COLOR", ""}}).err, plain);
    EXPECT_EQ(e2e::run_zinthctl(home.path(), args, {{"CLICOLOR", "0"}}).err, plain);
    EXPECT_EQ(e2e::run_zinthctl(home.path(), args).err, plain);  // stdout is a pipe
}

}  // namespace
