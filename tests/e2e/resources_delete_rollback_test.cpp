// `zinthctl delete` with its confirmation answered on standard input, and `zinthctl rollback`,
// against the stand-in engine.
#include <gtest/gtest.h>

#include "e2e/engine_support.hpp"

namespace e2e::resources {
namespace {

// Drives the command line through the EngineTest fixture: a test seeds records, runs zinthctl,
// then compares standard output, standard error, exit status and the requests the engine logged.
// Seeding does not show in requests(), but the command's own requests pile up there until
// clear_log() empties them. Answers forced with set_option() stay in force for later runs and need
// no seeded record. The prompt below goes to standard error without a line feed, so an error that
// follows it continues the same line.
const std::string PROMPT = "Delete data-view 'v1'? [y/N] ";

class Delete : public EngineTest {};

// The answer confirms when it is a single y, in either case, once the white space around it is
// dropped: " Y \n" deletes, while "yes" and "yy" do not. No line feed is needed, so a bare "y"
// confirms and empty input declines. Declining is an ordinary outcome with exit status 0.
TEST_F(Delete, OnlyASingleYConfirms) {
    const struct {
        std::string answer;
        bool confirms;
    } cases[] = {
        {"y\n", true},  {" Y \n", true}, {"y", true},   {"\ty\r\n", true}, {"yes\n", false},
        {"n\n", false}, {"yy\n", false}, {"\n", false}, {"", false},
    };
    seed_tenant("t1");
    for (const auto& c : cases) {
        // Both branches below leave the view deleted, the first through the command and the second
        // by hand, so each round can create v1 afresh.
        seed_view("t1", "v1");
        // Without this, the first declined round would still see the DELETE of the confirmed round
        // before it, and its check for no requests would fail.
        clear_log();
        const RunResult result = zinthctl({"delete", "data-views", "v1", "-t", "t1"}, c.answer);
        EXPECT_EQ(result.err, PROMPT) << c.answer;
        EXPECT_EQ(result.status, 0) << c.answer;
        if (c.confirms) {
            EXPECT_EQ(result.out, "data-view/v1 deleted\n") << c.answer;
            EXPECT_EQ(requests(),
                      (std::vector<std::string>{"DELETE /api/v1/admin/tenants/t1/data-views/v1"}))
                << c.answer;
        } else {
            EXPECT_EQ(result.out, "Aborted.\n") << c.answer;
            EXPECT_TRUE(requests().empty()) << c.answer;
            seed("DELETE", "/tenants/t1/data-views/v1");
        }
    }
}

// Byte 0xFF cannot occur in UTF-8, so reading the answer fails even though its first character is
// y. That differs from declining: the exit status is 1, not 0, and no "Aborted." line is printed.
TEST_F(Delete, AnAnswerThatIsNotUtf8FailsAndDeletesNothing) {
    seed_tenant("t1");
    seed_view("t1", "v1");
    clear_log();
    const RunResult result = zinthctl({"delete", "data-views", "v1", "-t", "t1"}, "y\xff\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, PROMPT + "Error: I/O error: stream did not contain valid UTF-8\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(requests().empty());
}

// The n on standard input would abort the deletion if it were consulted, so the deleted line shows
// that -y decides alone. Empty standard error shows that the prompt is left out too.
TEST_F(Delete, YesSkipsThePromptAndReadsNothing) {
    seed_tenant("t1");
    seed("POST", "/tenants/t1/outputs", R"({"name":"o1","config":)" + SNOWFLAKE_OUTPUT + "}");
    const RunResult result = zinthctl({"delete", "-y", "outputs", "o1", "-t", "t1"}, "n\n");
    EXPECT_EQ(result.out, "output/o1 deleted\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(Delete, AResourceTheServerDoesNotKnowIsReportedAndSucceeds) {
    seed_tenant("t1");
    // The output daily was never seeded, and a second run gives the same result as the first, so a
    // script may repeat a deletion.
    for (int round = 0; round < 2; ++round) {
        const RunResult result = zinthctl({"delete", "-y", "outputs", "daily", "-t", "t1"});
        EXPECT_EQ(result.out, "output/daily not found\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    // A refusal is not forgiven as a missing resource is: the same command now ends with status 1.
    ASSERT_TRUE(set_option("status", "403"));
    const RunResult forbidden = zinthctl({"delete", "-y", "outputs", "daily", "-t", "t1"});
    EXPECT_EQ(forbidden.err, "Error: API error (403 FORCED): forced 403\n");
    EXPECT_EQ(forbidden.status, 1);
}

TEST_F(Delete, ATenantIsDeletedByItsNameAloneAndABodyMustBeItsRecord) {
    seed_tenant("acme");
    const RunResult result = zinthctl({"delete", "-y", "tenants", "acme", "-t", "other"});
    EXPECT_EQ(result.out, "tenant/acme deleted\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(requests(), (std::vector<std::string>{"DELETE /api/v1/admin/tenants/acme"}));

    // A 2xx answer without a body is a deletion too; a body that is not the record is not.
    const struct {
        std::string status;
        std::string body;
        std::string out;
        std::string err;
        int exit_status;
    } cases[] = {
        {"204", "", "tenant/acme deleted\n", "", 0},
        {"200", "", "tenant/acme deleted\n", "", 0},
        {"202", "", "tenant/acme deleted\n", "", 0},
        {"200", R"({"name":"acme"})", "", "Error: HTTP error: error decoding response body\n", 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_option("status", c.status));
        ASSERT_TRUE(set_option("body", c.body));
        // Acme is already gone after the first run, but the forced answer replaces the engine's
        // own, so it need not be seeded again. The last case is valid JSON with the right name,
        // yet a name alone does not decode as a tenant.
        const RunResult answered = zinthctl({"delete", "-y", "tenants", "acme"});
        EXPECT_EQ(answered.out, c.out) << c.status << " " << c.body;
        EXPECT_EQ(answered.err, c.err) << c.status << " " << c.body;
        EXPECT_EQ(answered.status, c.exit_status) << c.status << " " << c.body;
    }
}

// Every kind's deletion answered 2xx without a body is reported as done.
TEST_F(Delete, EveryKindIsDeletedByAnAnswerWithoutABody) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"tenants", "t1"}, "tenant/t1 deleted\n"},
        {{"data-sources", "ds1", "-t", "t1"}, "data-source/ds1 deleted\n"},
        {{"data-views", "v1", "-t", "t1"}, "data-view/v1 deleted\n"},
        {{"outputs", "o1", "-t", "t1"}, "output/o1 deleted\n"},
    };
    // Set once, the empty body holds for the eight runs below, two statuses by four kinds.
    ASSERT_TRUE(set_option("body", ""));
    for (const std::string status : {"200", "204"}) {
        ASSERT_TRUE(set_option("status", status));
        for (const auto& c : cases) {
            std::vector<std::string> args = {"delete", "-y"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const RunResult result = zinthctl(args);
            EXPECT_EQ(result.out, c.out) << status;
            EXPECT_EQ(result.err, "") << status << " " << c.out;
            EXPECT_EQ(result.status, 0) << status << " " << c.out;
        }
    }
}

// The missing name is found before the prompt, so standard error holds the error without the
// question in front, and the waiting y changes nothing.
TEST_F(Delete, TheNameComesBeforeThePromptAndNothingIsSentWithoutIt) {
    const RunResult result = zinthctl({"delete", "data-views", "-t", "t1"}, "y\n");
    EXPECT_EQ(result.err, "Error: missing argument: delete requires a resource name\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(requests().empty());
}

class Rollback : public EngineTest {};

// Creating the output makes the history entry ending in 0001, with table T, and the PUT then
// changes the table to U. Going back to that entry must therefore give T again.
TEST_F(Rollback, RestoresAnEntryAndPrintsTheAnswer) {
    seed_tenant("t1");
    seed("POST", "/tenants/t1/outputs", R"({"name":"o1","config":)" + SNOWFLAKE_OUTPUT + "}");
    seed("PUT", "/tenants/t1/outputs/o1",
         R"({"config":{"snowflake":{"table":"U","schema":"S","datasource":"ds1"}}})");
    // The id is given in capitals without hyphens; the command turns it into lower case with
    // hyphens, both in its message and in the request body.
    const RunResult result = zinthctl(
        {"rollback", "--to", "6F1C2B3A000040008000000000000001", "outputs", "o1", "-t", "t1"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(
        "output/o1 rolled back to 6f1c2b3a-0000-4000-8000-000000000001\n{\n  \"name\": \"o1\",\n"))
        << result.out;
    EXPECT_NE(result.out.find("\"table\": \"T\""), std::string::npos) << result.out;
    EXPECT_EQ(
        requests(),
        (std::vector<std::string>{
            R"(POST /api/v1/admin/tenants/t1/outputs/o1/rollback {"historyId":"6f1c2b3a-0000-4000-8000-000000000001"})"}));
}

// The body is printed as indented JSON whatever its shape, null included. Deleting a tenant is
// stricter and fails on a body it cannot decode as one.
TEST_F(Rollback, AnyJsonAnswerIsPrintedIndented) {
    const struct {
        std::string body;
        std::string printed;
    } cases[] = {{"null", "null\n"},
                 {"{}", "{}\n"},
                 {"[1,{\"a\":true}]", "[\n  1,\n  {\n    \"a\": true\n  }\n]\n"}};
    ASSERT_TRUE(set_option("status", "200"));
    for (const auto& c : cases) {
        ASSERT_TRUE(set_option("body", c.body));
        const RunResult result =
            zinthctl({"rollback", "--to", "0f8fad5b-d9cb-469f-a165-70867728950e", "data-sources",
                      "ds1", "-t", "t1"});
        EXPECT_EQ(
            result.out,
            "data-source/ds1 rolled back to 0f8fad5b-d9cb-469f-a165-70867728950e\n" + c.printed);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// Tenants are refused before any request. A resource the server does not know ends in status 1
// here, unlike a deletion, which reports it and succeeds.
TEST_F(Rollback, TenantsAreRefusedAndA404IsAnError) {
    const RunResult tenants =
        zinthctl({"rollback", "--to", "0f8fad5b-d9cb-469f-a165-70867728950e", "tenants", "t1"});
    EXPECT_EQ(tenants.err,
              "Error: missing argument: rollback is only available for data-sources, data-views, "
              "and outputs\n");
    EXPECT_EQ(tenants.status, 1);
    EXPECT_TRUE(requests().empty());

    // The tenant has to exist, or the 404 would speak of t1 instead of the view.
    seed_tenant("t1");
    const RunResult missing = zinthctl({"rollback", "--to", "0f8fad5b-d9cb-469f-a165-70867728950e",
                                        "data-views", "v1", "-t", "t1"});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: API error (404 NOT_FOUND): data view v1 not found\n");
    EXPECT_EQ(missing.status, 1);
}

}  // namespace
}  // namespace e2e::resources

namespace e2e::resources {
namespace {

// Standard input that cannot be read is a failure of the command, not a declined prompt; its
// end still declines.
TEST_F(Delete, AnAnswerThatCannotBeReadIsAnIoErrorAndTheEndOfInputAborts) {
    seed_tenant("t1");
    seed_view("t1", "v1");
    clear_log();
    const std::string folder = home_.path().string();
    const struct {
        // Shell syntax applied to the command's standard input. A directory can be opened but not
        // read, which is error 21; 0> opens descriptor 0 for writing alone, so reading it is error
        // 9; /dev/null gives the end of input at once.
        std::string redirect;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"<'" + folder + "'", "", PROMPT + "Error: I/O error: Is a directory (os error 21)\n", 1},
        {"0>/dev/null", "", PROMPT + "Error: I/O error: Bad file descriptor (os error 9)\n", 1},
        {"</dev/null", "Aborted.\n", PROMPT, 0},
    };
    for (const auto& c : cases) {
        const RunResult result = run_zinthctl_redirected(
            home_.path(), {"delete", "data-views", "v1", "-t", "t1"}, c.redirect, environment());
        EXPECT_EQ(result.out, c.out) << c.redirect;
        EXPECT_EQ(result.err, c.err) << c.redirect;
        EXPECT_EQ(result.status, c.status) << c.redirect;
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace e2e::resources
