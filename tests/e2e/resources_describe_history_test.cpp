// `zinthctl describe` and `zinthctl history` against the stand-in engine.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"
#include "oidc_issuer/jwt.hpp"

namespace e2e::resources {
namespace {

// Seeds the engine through the EngineTest fixture, runs the two commands and compares their text,
// in many tests character for character. Unless a test fixes the timestamp, the engine's clock
// starts at 2024-01-01 00:00:00 and moves one second with each seeded write, so expected times
// follow from the order of seeding, and adding a write shifts them. Several tests settle which
// check comes first by the error that is reported, and requests() shows whether anything was sent.
class Describe : public EngineTest {};

TEST_F(Describe, ATenantIsHeadingAndRowsWithoutABlock) {
    seed_tenant("acme", "Acme Corp");
    // The null display name leaves Acme Corp as it was, while active changes. The creation takes
    // second 0 and this PATCH second 1, hence the difference between Created and Updated.
    seed("PATCH", "/tenants/acme", R"({"displayName":null,"active":false})");
    const RunResult result = zinthctl({"describe", "tenants", "acme"});
    EXPECT_EQ(result.out,
              "Tenant: acme\n"
              "  Display Name    Acme Corp\n"
              "  Active          false\n"
              "  Created         2024-01-01 00:00:00 UTC\n"
              "  Updated         2024-01-01 00:00:01 UTC\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /api/v1/admin/tenants/acme"}));
}

TEST_F(Describe, ADataSourceShowsItsConfigIndentedUnderTheRows) {
    // A fixed time with milliseconds shows that the rows drop the fraction: 14:07:09.123Z becomes
    // 14:07:09 UTC.
    ASSERT_TRUE(set_option("timestamp", "2024-03-05T14:07:09.123Z"));
    seed_tenant("t1");
    seed("POST", "/tenants/t1/data-sources", R"({"name":"ds1","config":)" + POSTGRES + "}");
    const RunResult result = zinthctl({"describe", "data-sources", "ds1", "-t", "t1"});
    // The config is JSON moved in by two spaces. Null members are kept, and the keys are not
    // sorted: reader_script comes before connection_string.
    EXPECT_EQ(result.out,
              "DataSource: ds1\n"
              "  Tenant          t1\n"
              "  Created         2024-03-05 14:07:09 UTC\n"
              "  Updated         2024-03-05 14:07:09 UTC\n"
              "Config:\n"
              "  {\n"
              "    \"postgres\": {\n"
              "      \"reader_script\": null,\n"
              "      \"writer_script\": null,\n"
              "      \"connection_string\": \"postgresql://db/sales\"\n"
              "    }\n"
              "  }\n");
    EXPECT_EQ(result.status, 0) << result.err;
}

// Unlike the heading and rows, both formats carry the timestamps with their fraction, and the
// createdBy and updatedBy members. The format changes the notation, not the members or their
// order.
TEST_F(Describe, JsonAndYamlPrintTheWholeRecord) {
    ASSERT_TRUE(set_option("timestamp", "2024-03-05T14:07:09.123Z"));
    seed_tenant("t1");
    seed("POST", "/tenants/t1/outputs", R"({"name":"o1","config":)" + SNOWFLAKE_OUTPUT + "}");
    const RunResult json = zinthctl({"-o", "json", "describe", "outputs", "o1", "-t", "t1"});
    EXPECT_EQ(json.out,
              "{\n  \"name\": \"o1\",\n  \"tenant\": \"t1\",\n  \"config\": {\n"
              "    \"snowflake\": {\n      \"table\": \"T\",\n      \"schema\": \"S\",\n"
              "      \"datasource\": \"ds1\"\n    }\n  },\n"
              "  \"createdAt\": \"2024-03-05T14:07:09.123Z\",\n"
              "  \"updatedAt\": \"2024-03-05T14:07:09.123Z\",\n"
              "  \"createdBy\": \"seed\",\n  \"updatedBy\": \"seed\"\n}\n");
    const RunResult yaml = zinthctl({"-o", "yaml", "describe", "outputs", "o1", "-t", "t1"});
    EXPECT_EQ(yaml.out,
              "name: o1\ntenant: t1\nconfig:\n  snowflake:\n    table: T\n    schema: S\n"
              "    datasource: ds1\ncreatedAt: 2024-03-05T14:07:09.123Z\n"
              "updatedAt: 2024-03-05T14:07:09.123Z\ncreatedBy: seed\nupdatedBy: seed\n");
    EXPECT_EQ(yaml.status, 0) << yaml.err;
}

// The error shows which check comes first. Had the tenant been settled before the name, the first
// run would also print the notice that acme was taken from the token.
TEST_F(Describe, TheNameIsCheckedBeforeTheTenantAndAfterTheConnection) {
    const RunResult no_name = zinthctl({"describe", "data-views"});
    EXPECT_EQ(no_name.err, "Error: missing argument: describe requires a resource name\n");
    EXPECT_EQ(no_name.status, 1);

    // This context has a server but no token, so the next run lacks both a login and a name; the
    // login is what gets reported.
    write_file(home_.path() / ".zinthctl" / "config",
               "currentContext: e2e\ncontexts:\n  e2e:\n    server: " + engine_.base_url() + "\n");
    const RunResult no_token = zinthctl({"describe", "data-views"});
    EXPECT_EQ(no_token.err,
              "Error: auth error: not logged in. Run `zinthctl login` or set --token\n");
    EXPECT_TRUE(requests().empty());
}

TEST_F(Describe, AnUnknownResourceEndsWithTheServersError) {
    const RunResult result = zinthctl({"describe", "tenants", "nope"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: API error (404 NOT_FOUND): tenant nope not found\n");
    EXPECT_EQ(result.status, 1);
}

class History : public EngineTest {};

// The tenant takes second 0, the view second 1 and the PUT second 2, which gives the two entries
// their times. Creating the tenant adds no entry here: the view's own creation has the first id.
TEST_F(History, EntriesPrintAsATableJsonOrYamlInTheServersOrder) {
    seed_tenant("t1");
    seed_view("t1", "v1");
    seed("PUT", "/tenants/t1/data-views/v1",
         R"({"definition":{"source_type":"PythonSqlConnector","source_name":"w","request":"r",)"
         R"("view_name":"v1","params":[]}})");
    const RunResult table = zinthctl({"history", "data-views", "v1", "-t", "t1"});
    EXPECT_EQ(table.out,
              "+--------------------------------------+-----------+---------------------+\n"
              "| ID                                   | OPERATION | CREATED             |\n"
              "+--------------------------------------+-----------+---------------------+\n"
              "| 6f1c2b3a-0000-4000-8000-000000000001 | CREATE    | 2024-01-01 00:00:01 |\n"
              "+--------------------------------------+-----------+---------------------+\n"
              "| 6f1c2b3a-0000-4000-8000-000000000002 | UPDATE    | 2024-01-01 00:00:02 |\n"
              "+--------------------------------------+-----------+---------------------+\n");
    EXPECT_EQ(table.status, 0) << table.err;

    const RunResult json = zinthctl({"-o", "json", "history", "data-views", "v1", "-t", "t1"});
    EXPECT_TRUE(json.out.starts_with(
        "[\n  {\n    \"id\": \"6f1c2b3a-0000-4000-8000-000000000001\",\n"
        "    \"operation\": \"CREATE\",\n    \"oldValue\": null,\n    \"newValue\": {\n"))
        << json.out;
    // The list ends with the entry made at second 2, so JSON keeps the same order as the table.
    EXPECT_TRUE(
        json.out.ends_with("    \"changedBy\": \"seed\",\n"
                           "    \"createdAt\": \"2024-01-01T00:00:02Z\"\n  }\n]\n"))
        << json.out;

    const RunResult yaml = zinthctl({"-o", "yaml", "history", "data-views", "v1", "-t", "t1"});
    EXPECT_TRUE(
        yaml.out.starts_with("- id: 6f1c2b3a-0000-4000-8000-000000000001\n"
                             "  operation: CREATE\n  oldValue: null\n  newValue:\n"))
        << yaml.out;
    // Three identical requests, one for each format: the choice of format stays within the
    // command.
    EXPECT_EQ(requests(),
              std::vector<std::string>(3, "GET /api/v1/admin/tenants/t1/data-views/v1/history"));
}

TEST_F(History, AnEmptyHistoryAndTheRefusalForTenants) {
    // The forced answer spares seeding an output. An empty history in YAML is [], where an empty
    // list from `get` prints nothing.
    ASSERT_TRUE(set_option("body", R"({"items":[],"totalCount":0})"));
    ASSERT_TRUE(set_option("status", "200"));
    EXPECT_EQ(zinthctl({"history", "outputs", "o1", "-t", "t1"}).out, "No resources found.\n");
    EXPECT_EQ(zinthctl({"-o", "json", "history", "outputs", "o1", "-t", "t1"}).out, "[]\n");
    EXPECT_EQ(zinthctl({"-o", "yaml", "history", "outputs", "o1", "-t", "t1"}).out, "[]\n");
    // Drops the three requests above, so that the check at the end speaks for the refused commands
    // alone.
    clear_log();

    const RunResult tenants = zinthctl({"history", "tenants", "t1"});
    EXPECT_EQ(tenants.err,
              "Error: missing argument: history is only available for data-sources, data-views, "
              "and outputs\n");
    EXPECT_EQ(tenants.status, 1);
    const RunResult no_name = zinthctl({"history", "outputs", "-t", "t1"});
    EXPECT_EQ(no_name.err, "Error: missing argument: history requires a resource name\n");
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace e2e::resources

namespace e2e::resources {
namespace {

// A name given as the empty text would address the kind's whole collection: it is refused
// before any request with the command's own words, before any tenant is looked for.
TEST_F(Describe, AnEmptyNameIsRefusedAsTheNameNotAsTheTenant) {
    // With no tenant to be found, `history outputs ""` would fail over the tenant if that were
    // looked up first. The `get` case with -t acme shows that an empty name is not taken as a
    // request for the list.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"get", "tenants", ""}, "Error: missing argument: get requires a resource name\n"},
        {{"get", "data-views", "", "-t", "acme"},
         "Error: missing argument: get requires a resource name\n"},
        {{"describe", "data-views", "", "-t", "acme"},
         "Error: missing argument: describe requires a resource name\n"},
        {{"describe", "tenants", ""},
         "Error: missing argument: describe requires a resource name\n"},
        {{"history", "outputs", ""}, "Error: missing argument: history requires a resource name\n"},
        {{"delete", "-y", "tenants", ""},
         "Error: missing argument: delete requires a resource name\n"},
    };
    // No tenant anywhere: the token names no organization and the context no default tenant.
    write_config(engine_.base_url(), "", oidc_issuer::unsigned_jwt(R"({"sub":"bob"})"));
    for (const auto& c : cases) {
        const RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace e2e::resources
