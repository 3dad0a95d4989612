// `zinthctl get` against the stand-in engine: tables, JSON arrays and YAML documents of
// manifests, one resource as a manifest, and the request each sends.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"
#include "oidc_issuer/jwt.hpp"

namespace e2e::resources {
namespace {

// Seeds the engine, runs `get` in its output formats and checks the printed text and the requests
// the engine logged. A list becomes a table, a JSON array or a run of YAML documents, while a
// single resource is printed as one manifest. Before sending, the command settles the tenant and
// turns names into path segments, which some tests check through the logged path. The engine's
// clock gives each seeded write the next second unless a test fixes it, so creation times depend
// on the seeding order.
class Get : public EngineTest {};

// Three ways to show nothing: a JSON reader still gets a valid array, and a YAML stream of no
// documents is empty text.
TEST_F(Get, AnEmptyListIsAMessageAnEmptyArrayOrNothing) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"get", "tenants"}, "No resources found.\n"},
        {{"-o", "json", "get", "tenants"}, "[]\n"},
        {{"-o", "yaml", "get", "tenants"}, ""},
    };
    for (const auto& c : cases) {
        const RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.out, c.out) << c.args.back();
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    EXPECT_EQ(requests(), std::vector<std::string>(3, "GET /api/v1/admin/tenants"));
}

TEST_F(Get, TenantsPrintAsATableInTheServersOrder) {
    // Zeta is seeded first and must stay first, which shows that the rows are not sorted by name.
    seed_tenant("zeta", "Zeta Ltd");
    seed_tenant("acme", "Acme Corp");
    seed("PATCH", "/tenants/acme", R"({"displayName":null,"active":false})");
    const RunResult result = zinthctl({"get", "tenants", "-t", "ignored"});
    EXPECT_EQ(result.out,
              "+------+--------------+--------+---------------------+\n"
              "| NAME | DISPLAY NAME | ACTIVE | CREATED             |\n"
              "+------+--------------+--------+---------------------+\n"
              "| zeta | Zeta Ltd     | true   | 2024-01-01 00:00:00 |\n"
              "+------+--------------+--------+---------------------+\n"
              "| acme | Acme Corp    | false  | 2024-01-01 00:00:01 |\n"
              "+------+--------------+--------+---------------------+\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The tenant option plays no part for tenants.
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /api/v1/admin/tenants"}));
    const auto request = log().at(0);
    EXPECT_EQ(request.header("Authorization"), "Bearer " + TOKEN);
    // A GET sends no body, so no content type is expected with it.
    EXPECT_EQ(request.header("Content-Type"), "");
}

TEST_F(Get, CreationTimesWithOffsetsShowInUtcToTheSecond) {
    // 16:07:09 at +02:00 is 14:07:09 in UTC, and the fraction is left out.
    ASSERT_TRUE(set_option("timestamp", "2024-03-05T16:07:09.123456+02:00"));
    seed_tenant("t1");
    seed_view("t1", "v1");
    const RunResult result = zinthctl({"get", "data-views", "-t", "t1"});
    EXPECT_EQ(result.out,
              "+------+--------+---------------------+\n"
              "| NAME | TENANT | CREATED             |\n"
              "+------+--------+---------------------+\n"
              "| v1   | t1     | 2024-03-05 14:07:09 |\n"
              "+------+--------+---------------------+\n");
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(Get, AListInYamlIsDocumentsSeparatedByDashes) {
    seed_tenant("t1");
    for (const char* name : {"a", "b", "c"}) seed_view("t1", name);
    const RunResult result = zinthctl({"-o", "yaml", "get", "data-views", "-t", "t1"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The manifest leaves out the creation and update members that `describe` prints. Its
    // view_name is v1 even for view a, because seed_view does not derive it from the name.
    const std::string document_a =
        "kind: DataView\nname: a\ntenant: t1\ndefinition:\n"
        "  source_type: PythonSqlConnector\n  source_name: warehouse\n  request: select 1\n"
        "  view_name: v1\n  params: []\n  joinables: {}\n  param_dependencies: {}\n"
        "  local_nodes: []\n  connector_config: null\n";
    EXPECT_TRUE(result.out.starts_with(document_a + "---\nkind: DataView\nname: b\n"))
        << result.out;
    EXPECT_FALSE(result.out.ends_with("---\n"));
    size_t separators = 0;
    // Each search begins one character after the last hit. Three documents give two separators, as
    // the dashes stand between documents and not after the last.
    for (size_t at = 0; (at = result.out.find("\n---\n", at)) != std::string::npos; ++at)
        ++separators;
    EXPECT_EQ(separators, 2u);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /api/v1/admin/tenants/t1/data-views"}));
}

TEST_F(Get, AListInJsonIsOneArrayOfManifests) {
    seed_tenant("t1");
    seed("POST", "/tenants/t1/outputs", R"({"name":"o1","config":)" + SNOWFLAKE_OUTPUT + "}");
    const RunResult result = zinthctl({"-o", "json", "get", "outputs", "-t", "t1"});
    EXPECT_EQ(
        result.out,
        "[\n  {\n    \"kind\": \"Output\",\n    \"name\": \"o1\",\n    \"tenant\": \"t1\",\n"
        "    \"config\": {\n      \"snowflake\": {\n        \"table\": \"T\",\n"
        "        \"schema\": \"S\",\n        \"datasource\": \"ds1\"\n      }\n    }\n  }\n]\n");
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(Get, OneResourceIsAManifestInTableAndJsonAlikeAndInYaml) {
    seed_tenant("t1", "T One");
    seed("PATCH", "/tenants/t1", R"({"displayName":null,"active":false})");
    // The same text is expected without -o and with -o json, since a single resource has no table
    // form.
    const std::string json =
        "{\n  \"kind\": \"Tenant\",\n  \"name\": \"t1\",\n  \"displayName\": \"T One\",\n"
        "  \"active\": false\n}\n";
    EXPECT_EQ(zinthctl({"get", "tenants", "t1"}).out, json);
    EXPECT_EQ(zinthctl({"-o", "json", "get", "tenants", "t1"}).out, json);
    const RunResult yaml = zinthctl({"-o", "yaml", "get", "tenants", "t1"});
    EXPECT_EQ(yaml.out, "kind: Tenant\nname: t1\ndisplayName: T One\nactive: false\n");
    EXPECT_EQ(yaml.status, 0);
    EXPECT_EQ(requests(), std::vector<std::string>(3, "GET /api/v1/admin/tenants/t1"));
}

TEST_F(Get, AnUnknownResourceIsTheServersErrorAndNothingOnStandardOutput) {
    seed_tenant("t1");
    const RunResult result = zinthctl({"get", "data-sources", "ds1", "-t", "t1"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: API error (404 NOT_FOUND): data source ds1 not found\n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(Get, NamesAndTenantsStayOneSegmentOfThePath) {
    // The slash, question mark, hash and percent sign would otherwise end or split the segment:
    // a/b?c#d% is sent as a%2Fb%3Fc%23d%25, and the space in the tenant as %20.
    const RunResult odd = zinthctl({"get", "data-sources", "a/b?c#d%", "-t", "x y"});
    EXPECT_EQ(odd.status, 1);
    // Two bare dots mean the parent folder in a URL path, so they are escaped although a dot is
    // otherwise an ordinary character there.
    const RunResult dots = zinthctl({"get", "data-views", "..", "-t", "t1"});
    EXPECT_EQ(dots.status, 1);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "GET /api/v1/admin/tenants/x%20y/data-sources/a%2Fb%3Fc%23d%25",
                              "GET /api/v1/admin/tenants/t1/data-views/%2E%2E"}));
}

TEST_F(Get, TheTenantComesFromTheOptionTheContextOrTheTokensOneOrganization) {
    // The test token names the single organization "acme".
    const RunResult from_token = zinthctl({"get", "data-views"});
    // The notice is expected on standard error, apart from the data a caller may be reading from
    // standard output.
    EXPECT_EQ(from_token.err,
              "Using tenant 'acme' from JWT (single organization)\n"
              "Error: API error (404 NOT_FOUND): tenant acme not found\n");
    // The four spaces make defaultTenant a key of the context. It gives t9 when there is no
    // option, and -t t3 outranks it in the run after.
    write_config(engine_.base_url(), "    defaultTenant: t9\n");
    EXPECT_EQ(zinthctl({"get", "data-views"}).status, 1);
    EXPECT_EQ(zinthctl({"get", "data-views", "-t", "t3"}).status, 1);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /api/v1/admin/tenants/acme/data-views",
                                                    "GET /api/v1/admin/tenants/t9/data-views",
                                                    "GET /api/v1/admin/tenants/t3/data-views"}));
}

TEST_F(Get, ATenantScopedKindWithoutAnyTenantSendsNothing) {
    // This token carries a subject but no organization, and no default tenant is configured, so
    // none of the three sources yields a tenant.
    const RunResult result =
        zinthctl({"get", "data-views", "--token", oidc_issuer::unsigned_jwt(R"({"sub":"bob"})")});
    EXPECT_EQ(result.err,
              "Error: missing argument: tenant is required. Use -t/--tenant or set "
              "'defaultTenant' in ~/.zinthctl/config\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Get, ServerTextIsShownWithItsControlCharactersEscaped) {
    seed_tenant("t1", "Evil\\u001b]0;owned\\u0007");
    const RunResult result = zinthctl({"get", "tenants"});
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Evil\\u{1b}]0;owned\\u{7}"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace e2e::resources
