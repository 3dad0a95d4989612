// `zinthctl apply` against the stand-in engine: creation, update, "unchanged", the dry run,
// standard input, the first failure stopping the file, and manifest errors that send nothing.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"

namespace e2e::resources {
namespace {

// The create request has no room for `active`, so this manifest takes a POST and then a PATCH to
// apply. TENANT_OPEN below differs from it just in leaving `active` out.
const std::string TENANT_INACTIVE = "kind: Tenant\nname: t1\ndisplayName: T\nactive: false\n";
// With `active` absent, an update of an existing tenant sends `"active":null` rather than a value
// the manifest never gave.
const std::string TENANT_OPEN = "kind: Tenant\nname: t1\ndisplayName: T\n";
// Tests derive variants with find and replace, which change the first match. The order of the keys
// therefore matters: `name: v1` must stay ahead of `view_name: v1`, which contains the same text,
// or a renaming would hit the definition and leave the resource's own name alone.
const std::string VIEW =
    "kind: DataView\nname: v1\ntenant: t1\ndefinition:\n"
    "  source_type: PythonSqlConnector\n  source_name: warehouse\n  request: select 1\n"
    "  view_name: v1\n  params: []\n";
// This is the body of an update. It carries no name because the PUT path already ends in it,
// whereas the POST to the collection has to put `name` in front of the definition.
const std::string VIEW_BODY = R"({"definition":)" + DEFINITION + "}";

// Each test prepares the engine with seed_tenant, seed_view or set_option, runs the command, and
// then compares its output, its exit status and the engine's log. The log is compared as whole
// lines of method, path and body, so a request too many, too few or out of order fails the test.
// Seeding leaves no entry in that log.
class Apply : public EngineTest {
  protected:
    // Writes the manifest to one fixed file in the test's home, so a second call in the same test
    // replaces the first manifest while the engine keeps what it was sent. The extra arguments
    // follow the file name.
    RunResult apply(const std::string& manifest, std::vector<std::string> extra = {}) {
        const auto file = home_.path() / "m.yaml";
        write_file(file, manifest);
        std::vector<std::string> args = {"apply", "-f", file.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return zinthctl(args);
    }
};

TEST_F(Apply, ANewInactiveTenantIsCreatedAndThenSetInactive) {
    const RunResult result = apply(TENANT_INACTIVE);
    EXPECT_EQ(result.out, "tenant/t1 created\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The look-up finds nothing, so the tenant is created, and the inactive state follows in a
    // request of its own. That PATCH has null for displayName because the POST has just set it.
    // Both steps are reported as the single line "created".
    EXPECT_EQ(requests(),
              (std::vector<std::string>{
                  "GET /api/v1/admin/tenants/t1",
                  R"(POST /api/v1/admin/tenants {"name":"t1","displayName":"T"})",
                  R"(PATCH /api/v1/admin/tenants/t1 {"displayName":null,"active":false})",
              }));
    const auto entries = log();
    // Entry 1 is the POST, after the look-up at 0. Using at() makes a shorter log throw and fail
    // the test instead of reading past its end.
    EXPECT_EQ(entries.at(1).header("Content-Type"), "application/json");
    EXPECT_EQ(entries.at(1).header("Authorization"), "Bearer " + TOKEN);
}

TEST_F(Apply, AnExistingTenantIsConfiguredWithActiveLeftOpen) {
    // The seeded display name differs from the manifest's, so the look-up succeeds and there is a
    // real change to report as "configured".
    seed_tenant("t1", "Old");
    const RunResult result = apply(TENANT_OPEN);
    EXPECT_EQ(result.out, "tenant/t1 configured\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "GET /api/v1/admin/tenants/t1",
                              R"(PATCH /api/v1/admin/tenants/t1 {"displayName":"T","active":null})",
                          }));
}

// The three runs share one engine, so each depends on what the run before it left there: nothing,
// then the same view, then a view with another request text.
TEST_F(Apply, ADataViewIsCreatedThenUnchangedThenConfigured) {
    seed_tenant("t1");
    EXPECT_EQ(apply(VIEW).out, "data-view/v1 created\n");
    EXPECT_EQ(apply(VIEW).out, "data-view/v1 unchanged\n");
    std::string changed = VIEW;
    // The 8 is the length of "select 1". The same edit is made to the JSON body further down, so
    // that the expected PUT matches the changed manifest.
    changed.replace(changed.find("select 1"), 8, "select 2");
    EXPECT_EQ(apply(changed).out, "data-view/v1 configured\n");
    std::string changed_body = VIEW_BODY;
    changed_body.replace(changed_body.find("select 1"), 8, "select 2");
    // The second run, reported as "unchanged", still sends its PUT. The word describes the result
    // and does not mean that the update was skipped, so the log holds a look-up and a write for
    // each of the three runs.
    EXPECT_EQ(requests(),
              (std::vector<std::string>{
                  "GET /api/v1/admin/tenants/t1/data-views/v1",
                  R"(POST /api/v1/admin/tenants/t1/data-views {"name":"v1","definition":)" +
                      DEFINITION + "}",
                  "GET /api/v1/admin/tenants/t1/data-views/v1",
                  "PUT /api/v1/admin/tenants/t1/data-views/v1 " + VIEW_BODY,
                  "GET /api/v1/admin/tenants/t1/data-views/v1",
                  "PUT /api/v1/admin/tenants/t1/data-views/v1 " + changed_body,
              }));
}

TEST_F(Apply, DataSourcesAndOutputsFollowTheSameRoad) {
    seed_tenant("t1");
    // The output's config is written in YAML flow style and the data source's in block style; both
    // must reach the engine as the same kind of JSON. The output names ds1, which the document
    // before it creates, and the requests keep the order of the file.
    const std::string manifests =
        "kind: DataSource\nname: ds1\ntenant: t1\nconfig:\n  postgres:\n"
        "    connection_string: postgresql://db/sales\n"
        "---\n"
        "kind: Output\nname: o1\ntenant: t1\nconfig: {snowflake: {table: T, schema: S, "
        "datasource: ds1}}\n";
    const RunResult result = apply(manifests);
    EXPECT_EQ(result.out, "data-source/ds1 created\noutput/o1 created\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(requests(),
              (std::vector<std::string>{
                  "GET /api/v1/admin/tenants/t1/data-sources/ds1",
                  R"(POST /api/v1/admin/tenants/t1/data-sources {"name":"ds1","config":)" +
                      POSTGRES + "}",
                  "GET /api/v1/admin/tenants/t1/outputs/o1",
                  R"(POST /api/v1/admin/tenants/t1/outputs {"name":"o1","config":)" +
                      SNOWFLAKE_OUTPUT + "}",
              }));
}

TEST_F(Apply, TheDryRunListsEveryManifestAndSendsNothing) {
    // The leading separator and the doubled one produce empty documents. They are skipped and not
    // counted, which is why the heading says 2. The tenant of the view is not seeded, and the dry
    // run does not notice, since it asks the engine nothing.
    const RunResult result = apply("---\n" + TENANT_OPEN + "---\n---\n" + VIEW, {"--dry-run"});
    EXPECT_EQ(result.out,
              "Dry run \u2014 2 manifest(s) parsed:\n"
              "  tenant/t1 (create-or-update)\n"
              "  data-view/v1 in tenant/t1 (create-or-update)\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Apply, TheDryRunStillNeedsAServer) {
    // Replaces the config with one that has a token but no server. The server is settled before
    // the dry run prints its list, so the command fails although it would not have contacted one.
    write_file(home_.path() / ".zinthctl" / "config",
               "currentContext: e2e\ncontexts:\n  e2e:\n    auth:\n      token: " + TOKEN + "\n");
    const RunResult result = apply(TENANT_OPEN, {"--dry-run"});
    EXPECT_EQ(result.err,
              "Error: config error: no server configured. Set --server, ZINTHCTL_SERVER, or "
              "'server' in ~/.zinthctl/config\n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(Apply, ReadsStandardInputForADash) {
    // The second argument is the text fed to standard input. No tenant is seeded, hence "created".
    const RunResult result = zinthctl({"apply", "-f", "-"}, TENANT_OPEN);
    EXPECT_EQ(result.out, "tenant/t1 created\n");
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(Apply, TheFirstFailureStopsTheFileWithNothingAfterItSent) {
    // With t2 in place, an unforced run would find it and go on to update it, so the forced status
    // is what stops the command.
    seed_tenant("t2");
    const std::string manifests = TENANT_OPEN + "---\nkind: Tenant\nname: t2\ndisplayName: Two\n" +
                                  "---\nkind: Tenant\nname: t3\ndisplayName: Three\n";
    // The second manifest's update is refused.
    ASSERT_TRUE(set_option("only", "/api/v1/admin/tenants/t2"));
    // The `only` option limits the forced status to t2's path, leaving t1 to be answered normally.
    // The 409 already meets the look-up of t2, so the log ends with that GET: no PATCH follows,
    // and t3 is not looked up at all. What was done for t1 stays done and stays printed.
    ASSERT_TRUE(set_option("status", "409"));
    const RunResult result = apply(manifests);
    EXPECT_EQ(result.out, "tenant/t1 created\n");
    EXPECT_EQ(result.err, "Error: API error (409 FORCED): forced 409\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "GET /api/v1/admin/tenants/t1",
                              R"(POST /api/v1/admin/tenants {"name":"t1","displayName":"T"})",
                              "GET /api/v1/admin/tenants/t2",
                          }));
}

TEST_F(Apply, ACreateRefusedMidwayLeavesTheEarlierManifestsApplied) {
    seed_tenant("t1");
    seed_view("t1", "taken");
    // Makes the look-up and the engine's store disagree, as when another client creates the view
    // between the two requests. The GET for `taken` is forced to 404, so the command tries to
    // create it. The POST goes to the collection path, which the option does not cover, and there
    // the engine finds the existing view and answers 409.
    ASSERT_TRUE(set_option("only", "/api/v1/admin/tenants/t1/data-views/taken"));
    ASSERT_TRUE(set_option("status", "404"));
    std::string taken = VIEW;
    // Replaces just the resource's name; `view_name` further down still reads v1.
    taken.replace(taken.find("name: v1"), 8, "name: taken");
    std::string third = VIEW;
    third.replace(third.find("name: v1"), 8, "name: v3");
    const RunResult result = apply(VIEW + "---\n" + taken + "---\n" + third);
    EXPECT_EQ(result.out, "data-view/v1 created\n");
    EXPECT_EQ(result.err, "Error: API error (409 CONFLICT): data view taken exists\n");
    EXPECT_EQ(result.status, 1);
    const auto sent = requests();
    // The four are a look-up and a create for v1, then the same for `taken`; v3 gets neither. This
    // must be an ASSERT because the next check indexes the fourth entry.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(
        sent[3].starts_with("POST /api/v1/admin/tenants/t1/data-views {\"name\":\"taken\""));
}

TEST_F(Apply, AForbiddenLookUpEndsTheCommandWithoutACreate) {
    // Without `only`, the look-up itself is refused. Only a look-up answered with "not found" may
    // lead to a create; reading a 403 as absence would send a POST for something that may well
    // exist.
    ASSERT_TRUE(set_option("status", "403"));
    const RunResult result = apply(VIEW);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /api/v1/admin/tenants/t1/data-views/v1"}));
}

TEST_F(Apply, AManifestErrorSendsNothingAndPointsIntoTheDocument) {
    // The position in the message counts from the document's first line of content, not from the
    // start of the file or from the blank line put before it. `source_type` is on the fifth line
    // of this text, and `Nope` starts at column 16: two spaces, twelve characters of key and
    // colon, one space.
    const std::string broken =
        "kind: DataView\nname: v3\ntenant: t1\ndefinition:\n  source_type: Nope\n";
    // Two valid documents precede the broken one. The real run must also leave them unsent, which
    // holds because the whole file is parsed before the first request.
    for (bool dry_run : {false, true}) {
        const RunResult result =
            apply(TENANT_OPEN + "---\n" + VIEW + "---\n\n" + broken,
                  dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "Error: manifest parse error: document 3: unknown variant `Nope`, expected "
                  "`PythonSqlConnector` at line 5 column 16, near \"source_type: Nope\"\n");
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(Apply, AManifestErrorShowsNoSecretOfTheLineItQuotes) {
    const std::string source = "kind: DataSource\nname: ds\ntenant: t1\nconfig:\n";
    struct Case {
        std::string config;
        std::string near;
    };
    // The column is that of the line as written, before redaction: `x` is at 66 although the
    // quoted text is shorter. In the first case the two sensitive values are replaced one by one;
    // in the second the whole `client_credentials` mapping is, harmless fields included.
    const std::vector<Case> cases = {
        {"  snowflake:\n    connection: {password: Pw-0451, private_key: Key-0451, port: x}\n",
         "at line 6 column 66, near \"connection: {password: <redacted>, private_key: "
         "<redacted>, port: x}\"\n"},
        {"  graph_ql:\n    auth: {client_credentials: {client_id: c, client_secret: Pw-0451, "
         "scopes: 5}}\n",
         "at line 6 column 79, near \"auth: {client_credentials: <redacted>}\"\n"},
    };
    for (const Case& c : cases) {
        for (bool dry_run : {false, true}) {
            const RunResult result =
                apply(source + c.config,
                      dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{});
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(result.err.starts_with("Error: manifest parse error: document 1: "))
                << result.err;
            EXPECT_TRUE(result.err.ends_with(c.near)) << result.err;
            // The planted values share these digits, so one search covers them all, wherever in
            // the message they might turn up.
            EXPECT_EQ(result.err.find("0451"), std::string::npos) << result.err;
            EXPECT_EQ(result.status, 1);
        }
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(Apply, InputThatCannotBeReadIsAnIoError) {
    // A path that cannot be opened is an I/O error, with the system's text and number. Standard
    // input that is merely empty can be read, so it fails later, as a manifest without documents.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"apply", "-f", "/nonexistent/m.yaml"},
         "Error: I/O error: failed to read /nonexistent/m.yaml: No such file or directory (os "
         "error 2)\n"},
        {{"apply", "-f", "-"},
         "Error: manifest parse error: no valid documents found in manifest\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace e2e::resources

namespace e2e::resources {
namespace {

// An empty name or tenant would address a whole collection of the engine: the file is refused
// before anything is listed or sent, naming the document and the field.
TEST_F(Apply, AnEmptyNameOrTenantIsRefusedInTheDryRunAndTheRealApply) {
    // The two variants use different YAML quotes, single here and double for the tenant, so both
    // spellings of an empty string are covered. The lengths 8 and 10 are those of the texts
    // replaced.
    std::string unnamed_view = VIEW;
    unnamed_view.replace(unnamed_view.find("name: v1"), 8, "name: ''");
    std::string untenanted_view = VIEW;
    untenanted_view.replace(untenanted_view.find("tenant: t1"), 10, "tenant: \"\"");
    const struct {
        std::string manifests;
        std::string err;
    } cases[] = {
        {TENANT_OPEN + "---\nkind: Tenant\nname: ''\ndisplayName: T\n",
         "Error: manifest parse error: document 2: field `name` must not be empty\n"},
        {unnamed_view, "Error: manifest parse error: document 1: field `name` must not be empty\n"},
        {TENANT_OPEN + "---\n" + untenanted_view,
         "Error: manifest parse error: document 2: field `tenant` must not be empty\n"},
    };
    for (const auto& c : cases) {
        // Where a valid tenant comes first, the real apply must not create it, and the dry run
        // must not list it.
        for (bool dry_run : {true, false}) {
            const RunResult result =
                apply(c.manifests,
                      dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{});
            EXPECT_EQ(result.out, "") << c.manifests;
            EXPECT_EQ(result.err, c.err) << c.manifests;
            EXPECT_EQ(result.status, 1) << c.manifests;
        }
    }
    EXPECT_TRUE(requests().empty());
}

// What is read from an input file or standard input is bounded, whatever stands behind the
// path; pipes and process substitution keep working. Every file and standard input the
// commands read goes through one bounded reader: an endless device behind a file name and an
// endless standard input run into the bound once each; a regular file past the bound (sparse,
// so nothing is written) is refused by its size, which shows each other path reaches the same
// reader. The same holds for calculate's standard input, shown by its UTF-8 check.
TEST_F(Apply, EndlessInputIsRefusedAndPipesStillWork) {
    // The bound is 256 MiB: 256 << 20 is 268435456.
    const std::string too_large = "input larger than 268435456 bytes\n";
    // calculate looks for a tenant first, and finds the test token's one organization.
    const std::string note = "Using tenant 'acme' from JWT (single organization)\n";
    const auto zero_link = home_.path() / "zero.yaml";
    std::filesystem::create_symlink("/dev/zero", zero_link);
    const auto past_bound = home_.path() / "large.json";
    // resize_file needs an existing file. It then extends it to one byte past the bound, the
    // smallest size that is refused.
    write_file(past_bound, "");
    std::filesystem::resize_file(past_bound, (size_t(256) << 20) + 1);
    const std::string calc = (home_.path() / "c.json").string();
    // A valid calculation file, which leaves the parameter file as the one input at fault in its
    // case.
    write_file(calc, R"({"graph_nodes":[],"target_node_name":"t"})");
    const std::string not_utf8 = (home_.path() / "latin1.json").string();
    // The byte 0xE9 announces a longer UTF-8 sequence, but a quotation mark follows it, so the
    // text is not UTF-8.
    write_file(not_utf8, "{\"target_node_name\":\"caf\xe9\"}");
    const struct {
        std::vector<std::string> args;
        std::string redirect;
        std::string err;
    } cases[] = {
        {{"apply", "--dry-run", "-f", zero_link.string()},
         "",
         "Error: I/O error: failed to read " + zero_link.string() + ": " + too_large},
        {{"apply", "-f", "-"},
         "</dev/zero",
         "Error: I/O error: failed to read stdin: " + too_large},
        {{"apply", "-f", past_bound.string()},
         "",
         "Error: I/O error: failed to read " + past_bound.string() + ": " + too_large},
        {{"calculate", "-f", past_bound.string()},
         "",
         note + "Error: I/O error: failed to read " + past_bound.string() + ": " + too_large},
        {{"calculate", "-f", calc, "--params-file", past_bound.string()},
         "",
         note + "Error: I/O error: failed to read params file " + past_bound.string() + ": " +
             too_large},
        {{"calculate", "-f", "-"},
         "<" + not_utf8,
         note + "Error: I/O error: failed to read stdin: stream did not contain valid UTF-8\n"},
    };
    for (const auto& c : cases) {
        const RunResult result =
            run_zinthctl_redirected(home_.path(), c.args, c.redirect, environment());
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_TRUE(requests().empty());

    RunOptions options;
    // Process substitution is a bash feature, hence /bin/bash and not a plain sh. The argument
    // after the script becomes `$0`, which passes the program's path without quoting it into the
    // script, and exec makes the status checked below the program's own. The path it opens is a
    // pipe, which has no size to check beforehand.
    options.args = {
        "-c",
        "exec \"$0\" apply --dry-run -f <(printf 'kind: Tenant\\nname: t1\\ndisplayName: T\\n')",
        zinthctl_path().string()};
    options.env = environment({{"HOME", home_.path().string()}});
    const RunResult substituted = run("/bin/bash", options);
    EXPECT_EQ(substituted.out,
              "Dry run \u2014 1 manifest(s) parsed:\n  tenant/t1 (create-or-update)\n");
    EXPECT_EQ(substituted.err, "");
    EXPECT_EQ(substituted.status, 0);
}

}  // namespace
}  // namespace e2e::resources
