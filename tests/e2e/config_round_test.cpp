// The `config` sub-commands end to end, on a temporary HOME: the first-run context, a full
// round of context management, `init` through standard input, file permissions, and the
// errors of a malformed configuration file and of an interrupted credentials migration.
#include <gtest/gtest.h>

#include "e2e/support.hpp"

namespace {

namespace fs = std::filesystem;

// The default context as YAML, starting at the two-blank indent it has under "contexts:", so a
// test can append it straight after that line. It serves both the saved file and the output of
// `config view`, and a changed default breaks the tests of both. Unset fields appear as null,
// while a client secret that is not set has no line at all.
const std::string DEFAULT_CONTEXT_VIEW =
    "  default:\n"
    "    server: https://api.zinth-engine.example\n"
    "    defaultTenant: null\n"
    "    oidc:\n"
    "      issuer: https://id.zinth.example/realms/zinth-prod\n"
    "      clientId: zinthctl\n"
    "      scopes: null\n"
    "    auth: null\n";

// gtest builds a new fixture object for each test, so each starts with a home of its own and its
// first command may meet no configuration. Commands within one test share the home and build on
// each other's files.
class ConfigRound : public testing::Test {
  protected:
    // Checks nothing itself: use it where a failure, a warning or the first-run note on standard
    // error is expected, and `ok` elsewhere.
    e2e::RunResult zinthctl(std::vector<std::string> args, std::string stdin_text = "") {
        return e2e::run_zinthctl(home_.path(), std::move(args), {}, std::move(stdin_text));
    }

    // Runs a command that must succeed without a note, and yields its standard output.
    std::string ok(std::vector<std::string> args) {
        // Passed as a copy, not moved, because the failure messages below still print `args`.
        const e2e::RunResult result = zinthctl(args);
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(result.status, 0) << testing::PrintToString(args) << result.err;
        // The first-run note goes to standard error, so a test must have a configuration in place
        // before it calls `ok`.
        EXPECT_EQ(result.err, "") << testing::PrintToString(args);
        return result.out;
    }

    fs::path dir() const { return home_.path() / ".zinthctl"; }

    e2e::TempDir home_;
};

TEST_F(ConfigRound, FirstRunCreatesTheDefaultContextOnce) {
    e2e::RunResult first = zinthctl({"config", "get-contexts"});
    EXPECT_EQ(first.out, "* default\n");
    EXPECT_EQ(first.err, e2e::FIRST_RUN_NOTE);
    EXPECT_EQ(first.status, 0);
    // Owner may read and write, nobody else: the file can hold tokens and client secrets.
    EXPECT_EQ(e2e::mode_of(dir() / "config"), 0600u);
    EXPECT_EQ(e2e::read_file(dir() / "config"),
              "currentContext: default\ncontexts:\n" + DEFAULT_CONTEXT_VIEW);

    // `ok` demands an empty standard error, which proves that the second run does not repeat the
    // note.
    EXPECT_EQ(ok({"config", "get-contexts"}), "* default\n");
}

// A file that exists but holds no contexts counts as a first run too: the note appears, and the
// stale current context "x" gives way to "default".
TEST_F(ConfigRound, EmptyContextMapIsReplacedByTheDefault) {
    e2e::write_file(dir() / "config", "currentContext: x\ncontexts: {}\n");
    e2e::RunResult result = zinthctl({"config", "current-context"});
    EXPECT_EQ(result.out, "default\n");
    EXPECT_EQ(result.err, e2e::FIRST_RUN_NOTE);
    EXPECT_EQ(result.status, 0);
}

TEST_F(ConfigRound, FullRoundOfContextCommands) {
    // Creates the default context and takes the note on standard error, which would fail the `ok`
    // calls that follow.
    zinthctl({"config", "path"});  // first run

    // The scopes go in as one argument with a blank after the comma. They come back as
    // "openid,email" from `get` and as two list items in the view, so the value is split and
    // trimmed on the way in.
    EXPECT_EQ(
        ok({"config", "set-context", "prod", "--server", "https://prod.example", "--default-tenant",
            "acme", "--oidc-issuer", "https://id.example/realms/p", "--oidc-client-id", "cli",
            "--oidc-scopes", "openid, email", "--oidc-client-secret", "s3cret"}),
        "Context \"prod\" created.\n");
    // Creating a context does not switch to it: the star stays on default until `use-context`
    // runs.
    EXPECT_EQ(ok({"config", "get-contexts"}), "* default\n  prod\n");
    EXPECT_EQ(ok({"config", "use-context", "prod"}), "Switched to context \"prod\".\n");
    EXPECT_EQ(ok({"config", "current-context"}), "prod\n");
    EXPECT_EQ(ok({"config", "get-contexts"}), "  default\n* prod\n");
    EXPECT_EQ(ok({"config", "get", "oidc.scopes"}), "openid,email\n");
    // `--context` picks the context for this one command; the `get server` further down, without
    // it, still reads prod.
    EXPECT_EQ(ok({"config", "get", "server", "--context", "default"}),
              "https://api.zinth-engine.example\n");

    // The echo of `set` hides the token, whereas an explicit `get auth.token` below prints it in
    // full.
    EXPECT_EQ(ok({"config", "set", "auth.token", "t0ken"}), "auth.token = <redacted>\n");
    EXPECT_EQ(ok({"config", "set", "server", "https://prod2.example"}),
              "server = https://prod2.example\n");
    EXPECT_EQ(ok({"config", "get", "server"}), "https://prod2.example\n");
    EXPECT_EQ(ok({"config", "get", "auth.token"}), "t0ken\n");

    // The expected text is YAML even though `-o json` is given.
    const std::string view = ok({"config", "view", "-o", "json"});
    EXPECT_EQ(view, "currentContext: prod\ncontexts:\n" + DEFAULT_CONTEXT_VIEW +
                        "  prod:\n"
                        "    server: https://prod2.example\n"
                        "    defaultTenant: acme\n"
                        "    oidc:\n"
                        "      issuer: https://id.example/realms/p\n"
                        "      clientId: cli\n"
                        "      scopes:\n"
                        "        - openid\n"
                        "        - email\n"
                        "      clientSecret: <redacted>\n"
                        "    auth:\n"
                        "      token: <redacted>\n"
                        "      tokenCommand: null\n");
    // Already implied by the exact comparison, but these two checks keep holding the rule that no
    // secret is shown if the expected view is edited.
    EXPECT_EQ(view.find("s3cret"), std::string::npos);
    EXPECT_EQ(view.find("t0ken"), std::string::npos);

    // The escapes are the three UTF-8 bytes of the right arrow, U+2192.
    EXPECT_EQ(ok({"config", "rename-context", "prod", "live"}),
              "Context renamed: \"prod\" \xE2\x86\x92 \"live\".\n");
    // Renaming the active context carries currentContext along to the new name.
    EXPECT_EQ(ok({"config", "current-context"}), "live\n");

    // Not run through `ok`: the command succeeds with status 0 yet warns on standard error.
    e2e::RunResult deleted = zinthctl({"config", "delete-context", "live"});
    EXPECT_EQ(deleted.out, "Context \"live\" deleted.\n");
    EXPECT_EQ(deleted.err,
              "Warning: deleted the active context. Run `zinthctl config use-context <name>` to "
              "set a new one.\n");
    EXPECT_EQ(deleted.status, 0);
    // With no current context, the only context left is the active one.
    EXPECT_EQ(ok({"config", "get-contexts"}), "* default\n");
    // Checked again at the end because the file has been rewritten many times since it was
    // created.
    EXPECT_EQ(e2e::mode_of(dir() / "config"), 0600u);

    e2e::RunResult missing = zinthctl({"config", "use-context", "nope"});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: config error: context 'nope' not found. Available: default\n");
    EXPECT_EQ(missing.status, 1);
}

TEST_F(ConfigRound, SuccessLinesAreGreenWhenColourIsForced) {
    zinthctl({"config", "path"});  // first run
    // Calls the runner directly because the fixture's helper takes no environment. The colour is
    // reset before the newline, so it does not run on into the next line.
    const e2e::RunResult result =
        e2e::run_zinthctl(home_.path(), {"config", "set-context", "x"}, {{"CLICOLOR_FORCE", "1"}});
    EXPECT_EQ(result.out, "\x1b[32mContext \"x\" created.\x1b[0m\n");
    EXPECT_EQ(result.status, 0);
}

// The answers in order are y to overwrite, the name, the server, the tenant and the issuer; the
// last is an empty line, which takes the offered client ID "zinthctl".
TEST_F(ConfigRound, InitReadsItsAnswersFromStandardInput) {
    e2e::RunResult result = zinthctl({"config", "init"},
                                     "y\nstaging\nhttps://staging.example\nacme\n"
                                     "https://id.example/realms/s\n\n");
    EXPECT_EQ(result.status, 0) << result.err;
    // The overwrite question comes up even in a new home, because the first run saves the default
    // configuration before `init` starts. The prompts follow each other on one line, as answers
    // read from a pipe are not echoed.
    EXPECT_EQ(result.err,
              e2e::FIRST_RUN_NOTE + "Config already exists at " + (dir() / "config").string() +
                  ". Overwrite? [y/N] Context name [default]: Server URL "
                  "[https://api.zinth-engine.example]: Default tenant (leave empty to skip): "
                  "OIDC issuer URL (leave empty to skip): OIDC client ID [zinthctl]: ");
    EXPECT_EQ(result.out, "Config written to " + (dir() / "config").string() + "\n");
    // The whole file is replaced, so the default context from the first run is gone.
    EXPECT_EQ(e2e::read_file(dir() / "config"),
              "currentContext: staging\n"
              "contexts:\n"
              "  staging:\n"
              "    server: https://staging.example\n"
              "    defaultTenant: acme\n"
              "    oidc:\n"
              "      issuer: https://id.example/realms/s\n"
              "      clientId: zinthctl\n"
              "      scopes: null\n"
              "    auth: null\n");
    EXPECT_EQ(e2e::mode_of(dir() / "config"), 0600u);

    e2e::RunResult declined = zinthctl({"config", "init"}, "n\n");
    EXPECT_EQ(declined.out, "Aborted.\n");
    EXPECT_EQ(declined.status, 0);
}

TEST_F(ConfigRound, MalformedConfigNamesThePlaceButShowsNoValue) {
    // The bracket is left open, so parsing fails right beside the token, where a message quoting
    // the source would reveal it.
    e2e::write_file(dir() / "config",
                    "currentContext: a\ncontexts:\n  a:\n    auth:\n      token: [s3cret-token\n");
    e2e::RunResult result = zinthctl({"config", "get-contexts"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("Error: config error: failed to parse " +
                                       (dir() / "config").string() + ": "))
        << result.err;
    EXPECT_NE(result.err.find("line "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
    // Every command reads the configuration first, so the same error ends any command.
    e2e::RunResult other = zinthctl({"config", "init"});
    EXPECT_EQ(other.err, result.err);
}

TEST_F(ConfigRound, FailedWriteOfTheResultIsAnError) {
    zinthctl({"config", "path"});  // first run
    // The options are built by hand because the helpers cannot choose where standard output goes;
    // HOME must then be set here as well.
    e2e::RunOptions options;
    options.args = {"config", "get-contexts"};
    options.env = {{"HOME", home_.path().string()}};
    // Writes to /dev/full fail with ENOSPC, error 28 on Linux, which gives the message expected
    // below.
    options.stdout_mode = e2e::StdoutMode::DevFull;
    e2e::RunResult result = e2e::run(e2e::zinthctl_path(), options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: I/O error: failed printing to stdout: No space left on device (os error "
              "28)\n");
}

// The older single credentials file is split into one file a context when a command first
// needs credentials; a failure halfway keeps every token on disk, and a later run resumes.
TEST_F(ConfigRound, CredentialsMigrationFailingHalfwayKeepsEveryToken) {
    const std::string long_name(300, 'z');  // passes the name check, too long for a file
    // The entry that can be written comes first, so the failure strikes with one token already
    // moved and the other still waiting.
    const std::string legacy = "contexts:\n  a:\n    accessToken: token-a\n  " + long_name +
                               ":\n    accessToken: token-z\n";
    e2e::write_file(dir() / "config",
                    "currentContext: a\ncontexts:\n  a:\n    server: https://a.example\n");
    // `credentials` begins as a file and must become a folder of the same name, which is why the
    // old text waits in `credentials.migrating` meanwhile.
    e2e::write_file(dir() / "credentials", legacy);

    const std::string config = e2e::read_file(dir() / "config");
    e2e::RunResult failed = zinthctl({"config", "rename-context", "a", "b"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    // Failed before the configuration was saved: the context keeps its name.
    EXPECT_EQ(e2e::read_file(dir() / "config"), config);
    EXPECT_TRUE(failed.err.starts_with("Error: I/O error: ")) << failed.err;
    EXPECT_EQ(failed.err.find("token-"), std::string::npos) << failed.err;
    EXPECT_EQ(e2e::read_file(dir() / "credentials.migrating"), legacy);
    EXPECT_EQ(e2e::read_file(dir() / "credentials" / "a"),
              "accessToken: token-a\n"
              "refreshToken: null\n"
              "expiresAt: null\n");

    // The user removes the entry that cannot be written; the next run finishes the work.
    e2e::write_file(dir() / "credentials.migrating", "contexts:\n  a:\n    accessToken: token-a\n");
    // Finishes the migration and then renames, so the token of "a" ends up in the file named "c".
    EXPECT_EQ(ok({"config", "rename-context", "a", "c"}),
              "Context renamed: \"a\" \xE2\x86\x92 \"c\".\n");
    // The leftover file marks unfinished work; its absence shows the migration is complete.
    EXPECT_FALSE(fs::exists(dir() / "credentials.migrating"));
    EXPECT_EQ(e2e::mode_of(dir() / "credentials"), 0700u);
    EXPECT_EQ(e2e::mode_of(dir() / "credentials" / "c"), 0600u);
    EXPECT_EQ(e2e::read_file(dir() / "credentials" / "c"),
              "accessToken: token-a\nrefreshToken: null\nexpiresAt: null\n");
}

TEST_F(ConfigRound, ContextNamesThatCannotNameAFileAreRefused) {
    // Fatal on failure, as the rest compares against the file made here. Just the status is
    // checked, because this first run also prints the note.
    ASSERT_EQ(zinthctl({"config", "set-context", "dev", "--server", "https://dev.example"}).status,
              0);
    const std::string before = e2e::read_file(dir() / "config");
    // Starts with the quote that closes the name: "a/b" plus this text reads as invalid context
    // name "a/b": a context name must not be empty, and so on.
    const std::string unfit =
        "\": a context name must not be empty, \".\" or \"..\", nor "
        "contain \"/\"\n";
    // `name` is the refused name as the message quotes it; for a rename that is the new name, not
    // the existing one.
    struct Case {
        std::vector<std::string> args;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{
             {{"config", "set-context", "team/dev", "--server", "https://x.example"}, "team/dev"},
             {{"config", "set-context", ".."}, ".."},
             {{"config", "set-context", "."}, "."},
             {{"config", "rename-context", "dev", "a/b"}, "a/b"},
             {{"config", "rename-context", "dev", ".."}, ".."},
         }) {
        const e2e::RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(result.err, "Error: config error: invalid context name \"" + c.name + unfit)
            << testing::PrintToString(c.args);
        // Compared after each case, so a refusal that still saved something is pinned to the
        // command that did it.
        EXPECT_EQ(e2e::read_file(dir() / "config"), before) << testing::PrintToString(c.args);
    }
    // init asks for the name: refused before anything is written.
    const e2e::RunResult init = zinthctl({"config", "init"}, "y\na/b\n\n\n\n");
    EXPECT_EQ(init.status, 1);
    // Matches just the end, since the prompts come before the error on standard error.
    EXPECT_TRUE(init.err.ends_with("Error: config error: invalid context name \"a/b" + unfit))
        << init.err;
    EXPECT_EQ(e2e::read_file(dir() / "config"), before);
    // A hand-written one is refused by login before the sign-in starts (nothing listens on
    // the issuer's port: a request would fail differently).
    e2e::write_file(dir() / "config",
                    "currentContext: a/b\ncontexts:\n  a/b:\n    oidc:\n      issuer: "
                    "http://127.0.0.1:1/realms/x\n      clientId: zinthctl\n");
    const e2e::RunResult login = zinthctl({"login"});
    EXPECT_EQ(login.status, 1);
    EXPECT_EQ(login.out, "");
    EXPECT_EQ(login.err, "Error: config error: invalid context name \"a/b" + unfit);
    // Puts back the configuration that holds "dev", which the rename below needs.
    e2e::write_file(dir() / "config", before);
    // A name that is fine as a file name still works, dots inside included.
    EXPECT_EQ(ok({"config", "rename-context", "dev", "dev.v2"}),
              "Context renamed: \"dev\" \u2192 \"dev.v2\".\n");
}

}  // namespace
