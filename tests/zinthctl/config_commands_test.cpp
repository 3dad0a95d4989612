/*
 * Runs the config commands against real files under a temporary HOME and checks what was printed,
 * which error came back and what is left on disk. A test usually seeds the configuration, calls a
 * command with the shared console, then reads the file again instead of trusting anything in
 * memory. The streams gather text across commands, so they must be reset between two commands
 * whose output is compared whole. Results go to standard output, while questions and warnings go
 * to standard error. Tokens live beside the configuration, one file per context, and the delete
 * and rename tests follow both together.
 */
#include <sys/resource.h>

#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "zinthctl/cli/table.hpp"
#include "zinthctl/commands/config.hpp"
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/store.hpp"
#include "zinthctl_config/support.hpp"

namespace {

namespace fs = std::filesystem;
namespace cmd = zinthctl::commands::config;
using namespace zinthctl_config;

// Runs config commands with captured streams and a fresh HOME.
class ConfigCommands : public zinth_test::TempHome {
  protected:
    std::istringstream in;
    std::ostringstream out, err;
    // Must stay below the streams: members are initialised in declaration order, and the console
    // is built from them.
    zinthctl::Console console{in, out, err};

    void input(const std::string& text) {
        // A command that read to the end of its input leaves the stream's end flag set, and str()
        // does not clear it. Without this call the next command could read nothing.
        in.clear();
        in.str(text);
    }
    void reset() {
        out.str("");
        err.str("");
    }
    // Reads the configuration back from disk. When that fails the test is marked as failed and an
    // empty configuration is returned, so that the caller's checks can still run.
    ZinthCtlConfig loaded() {
        auto config = load_config_from(config_dir());
        EXPECT_TRUE(config);
        return config.value_or(ZinthCtlConfig{});
    }
    // ASSERT leaves only this helper when saving fails; the calling test is marked as failed but
    // goes on.
    void save(const ZinthCtlConfig& config) { ASSERT_TRUE(save_config(config)); }
    // Writes a whole new configuration of empty contexts over whatever was there. The current name
    // is stored as given, even when it matches none of the contexts.
    void save_contexts(std::initializer_list<const char*> names,
                       std::optional<std::string> current = std::nullopt) {
        ZinthCtlConfig config;
        for (const char* name : names) config.contexts[name] = ContextConfig{};
        config.current_context = std::move(current);
        save(config);
    }
    // The text of a failed command's error.
    static std::string error_of(const cmd::Result& result) {
        // A success is recorded as a failed check, and error() is then not touched, because there
        // is none to read.
        EXPECT_FALSE(result);
        return result ? "" : result.error().text();
    }
};

TEST_F(ConfigCommands, SuccessLinesAreGreenWhenTheConsoleIsColoured) {
    console.colour = true;
    ASSERT_TRUE(cmd::set_context(console, "a", {}));
    // Code 32 is green and 0 resets it. The reset stands before the newline, so the colour does
    // not run on into the next line.
    EXPECT_EQ(out.str(), "\x1b[32mContext \"a\" created.\x1b[0m\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(ConfigCommands, PathNeedsNoFolder) {
    ASSERT_TRUE(cmd::path(console));
    EXPECT_EQ(out.str(), config_file().string() + "\n");
    // Asking for the path works it out without creating the folder.
    EXPECT_FALSE(fs::exists(config_dir()));
}

TEST_F(ConfigCommands, SetContextCreatesUpdatesAndPicksTheOnlyContext) {
    ASSERT_TRUE(cmd::set_context(console, "a", {.server = "https://a"}));
    EXPECT_EQ(out.str(), "Context \"a\" created.\n");
    EXPECT_EQ(loaded().current_context, "a");  // the first context becomes current

    reset();
    // Only the scopes are given, which is enough to create an OIDC section; its issuer and client
    // id are then empty strings.
    ASSERT_TRUE(cmd::set_context(console, "b", {.oidc_scopes = "openid, profile ,"}));
    EXPECT_EQ(out.str(), "Context \"b\" created.\n");
    ZinthCtlConfig config = loaded();
    EXPECT_EQ(config.current_context, "a");  // a second context leaves it alone
    // Refers into config, so it must not be used after config is assigned again below. The later
    // checks look the context up afresh.
    const ContextConfig& b = config.contexts.at("b");
    ASSERT_TRUE(b.oidc);
    EXPECT_EQ(b.oidc->issuer, "");
    EXPECT_EQ(b.oidc->client_id, "");
    // The text is split at commas and each part trimmed. The trailing comma leaves an empty third
    // part, which is kept: "openid, profile ," gives "openid", "profile" and "".
    EXPECT_EQ(b.oidc->scopes, (std::vector<std::string>{"openid", "profile", ""}));

    reset();
    // An update changes just the options that are given. The new client secret joins the existing
    // OIDC section instead of replacing it.
    ASSERT_TRUE(
        cmd::set_context(console, "b", {.default_tenant = "t", .oidc_client_secret = "s3cr3t"}));
    EXPECT_EQ(out.str(), "Context \"b\" updated.\n");
    config = loaded();
    EXPECT_EQ(config.contexts.at("b").default_tenant, "t");
    EXPECT_EQ(config.contexts.at("b").oidc->client_secret, "s3cr3t");
    EXPECT_EQ(config.contexts.at("b").oidc->scopes->size(), 3u);  // untouched
    EXPECT_EQ(config.contexts.at("a").server, "https://a");
}

TEST_F(ConfigCommands, SetContextOnTheOnlyContextMakesItCurrent) {
    // The stored current name matches no context. Since a is the sole context, updating it is
    // enough to make it current, as creating it would.
    save_contexts({"a"}, "stale");
    ASSERT_TRUE(cmd::set_context(console, "a", {}));
    EXPECT_EQ(out.str(), "Context \"a\" updated.\n");
    EXPECT_EQ(loaded().current_context, "a");
}

TEST_F(ConfigCommands, GetAndSetEveryKey) {
    // No current context is stored. With a single context the commands use that one, so no name
    // has to be passed below.
    save_contexts({"a"});
    // The two expected texts differ on purpose: echoed is what set prints, got is what a later get
    // prints. For a secret, set prints a mask and get the real value; for scopes, set repeats the
    // typed text and get joins the stored list with bare commas.
    struct Case {
        const char* key;
        const char* value;
        const char* echoed;
        const char* got;
    };
    // An empty default tenant is a stored value: get prints an empty line for it and not "<not
    // set>". The issuer is missing from the table because it is checked after the loop.
    const Case cases[] = {
        {"server", "https://a/", "https://a/", "https://a/"},
        {"default-tenant", "", "", ""},
        {"oidc.client-id", "cli", "cli", "cli"},
        {"oidc.scopes", "openid, profile ,email", "openid, profile ,email", "openid,profile,email"},
        {"oidc.client-secret", "s3cr3t", "<redacted>", "s3cr3t"},
        {"auth.token", "t0k3n", "<redacted>", "t0k3n"},
        {"auth.token-command", "pass show z", "pass show z", "pass show z"},
    };
    for (const auto& c : cases) {
        reset();
        ASSERT_TRUE(cmd::set(console, c.key, c.value, std::nullopt)) << c.key;
        EXPECT_EQ(out.str(), std::string(c.key) + " = " + c.echoed + "\n");
        reset();
        ASSERT_TRUE(cmd::get(console, c.key, std::nullopt)) << c.key;
        EXPECT_EQ(out.str(), std::string(c.got) + "\n") << c.key;
    }
    // Setting the client id created an OIDC section with an empty issuer.
    reset();
    // Depends on the loop having set oidc.client-id and never the issuer. The section exists, so
    // the answer is an empty line and not "<not set>".
    ASSERT_TRUE(cmd::get(console, "oidc.issuer", std::nullopt));
    EXPECT_EQ(out.str(), "\n");
}

TEST_F(ConfigCommands, GetShowsNotSetAndHonoursTheContextOption) {
    ZinthCtlConfig config;
    config.contexts["a"] = ContextConfig{};
    // Only b has a server, so a get that looked at the wrong context would print it below.
    config.contexts["b"].server = "https://b";
    config.current_context = "a";
    save(config);
    // The keys come from the table of the command line, so a key added there is checked here too.
    for (const auto& key : zinthctl::cli::CONFIG_KEYS) {
        reset();
        ASSERT_TRUE(cmd::get(console, key, std::nullopt));
        EXPECT_EQ(out.str(), "<not set>\n") << key;
    }
    reset();
    ASSERT_TRUE(cmd::get(console, "server", "b"));
    EXPECT_EQ(out.str(), "https://b\n");
    reset();
    // The context option directs the write as well: b changes although a is current.
    ASSERT_TRUE(cmd::set(console, "server", "https://new", "b"));
    EXPECT_EQ(loaded().contexts.at("b").server, "https://new");
    EXPECT_EQ(loaded().contexts.at("a").server, std::nullopt);
}

// The echo of a stored value shows no secret: secret keys are masked whole, and a URL's
// password (which may hold "/", "#" or "@") is masked where it stands.
TEST_F(ConfigCommands, SetEchoesNoSecret) {
    save_contexts({"a"});
    struct Case {
        const char* key;
        const char* value;
        std::string echo;
    };
    const std::string mask(MASK);
    // The password runs from the colon after the user name to the last "@" before the host. In
    // bob:s3@cr#t@issuer that is s3@cr#t, so the "@" inside it does not end the mask early. A user
    // name without a password, as in carol@host, is shown unchanged.
    for (const Case& c : {
             Case{"server", "https://alice:pa/ss@host:8443/x",
                  "server = https://alice:" + mask + "@host:8443/x"},
             Case{"oidc.issuer", "https://bob:s3@cr#t@issuer",
                  "oidc.issuer = https://bob:" + mask + "@issuer"},
             Case{"server", "https://carol@host", "server = https://carol@host"},
             Case{"auth.token", "tok", "auth.token = " + mask},
             Case{"oidc.client-secret", "sec", "oidc.client-secret = " + mask},
         }) {
        reset();
        ASSERT_TRUE(cmd::set(console, c.key, c.value, "a")) << c.key;
        EXPECT_NE(out.str().find(c.echo), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("pa/ss"), std::string::npos);
        EXPECT_EQ(out.str().find("s3@cr"), std::string::npos);
    }
    // The loop sets the server twice; the later value is the one that stays.
    EXPECT_EQ(loaded().contexts.at("a").server, "https://carol@host");
}

TEST_F(ConfigCommands, UnknownKeysAndUnresolvableContexts) {
    const std::string UNKNOWN =
        "unknown config key 'Server'. Valid keys: server, default-tenant, oidc.issuer, "
        "oidc.client-id, oidc.scopes, oidc.client-secret, auth.token, auth.token-command";
    // Two contexts and no current one: without a context option the commands cannot tell which is
    // meant.
    save_contexts({"a", "b"});
    std::string before = read_file(config_file());
    // No active context: the context error comes before the key is looked at.
    EXPECT_TRUE(error_of(cmd::set(console, "Server", "x", std::nullopt))
                    .starts_with("multiple contexts exist"));
    EXPECT_TRUE(
        error_of(cmd::get(console, "Server", std::nullopt)).starts_with("multiple contexts exist"));
    // Naming a context settles that question, so the key is examined next. Keys are
    // case-sensitive, and "Server" is therefore unknown.
    auto result = cmd::get(console, "Server", "a");
    EXPECT_EQ(error_of(result), UNKNOWN);
    EXPECT_EQ(result.error().kind, ConfigErrorKind::Config);
    EXPECT_EQ(error_of(cmd::set(console, "Server", "x", "a")), UNKNOWN);
    // Comparing the raw bytes shows that the refused commands did not rewrite the file, not even
    // with equal content.
    EXPECT_EQ(read_file(config_file()), before);
    EXPECT_EQ(out.str(), "");
}

TEST_F(ConfigCommands, UseContext) {
    auto missing = cmd::use_context(console, "x");
    // With no configuration the list of names is empty, and the message ends after "Available: ".
    EXPECT_EQ(error_of(missing), "context 'x' not found. Available: ");
    save_contexts({"b", "a"});
    // The names are listed in sorted order, although b was added first.
    EXPECT_EQ(error_of(cmd::use_context(console, "x")), "context 'x' not found. Available: a, b");
    ASSERT_TRUE(cmd::use_context(console, "b"));
    EXPECT_EQ(out.str(), "Switched to context \"b\".\n");
    EXPECT_EQ(loaded().current_context, "b");
}

TEST_F(ConfigCommands, GetContextsAndCurrentContext) {
    ASSERT_TRUE(cmd::get_contexts(console, std::nullopt));
    EXPECT_EQ(out.str(), "No contexts configured.\n");
    reset();
    // Listing no contexts is a success with a notice, but asking for the current one has no answer
    // and is an error.
    EXPECT_EQ(error_of(cmd::current_context(console, std::nullopt)),
              "no contexts configured. Run `zinthctl config init` to set up.");

    save_contexts({"b", "a"});
    ASSERT_TRUE(cmd::get_contexts(console, std::nullopt));
    EXPECT_EQ(out.str(), "  a\n  b\n");  // none active: no marker
    reset();
    // The marker follows the context in effect for this call, so the option sets it although the
    // file names no current context.
    ASSERT_TRUE(cmd::get_contexts(console, "b"));
    EXPECT_EQ(out.str(), "  a\n* b\n");
    reset();
    // An unknown name is no error for the listing; it just matches no line and leaves the marker
    // out.
    ASSERT_TRUE(cmd::get_contexts(console, "zzz"));
    EXPECT_EQ(out.str(), "  a\n  b\n");

    save_contexts({"b", "a"}, "a");
    reset();
    ASSERT_TRUE(cmd::get_contexts(console, std::nullopt));
    EXPECT_EQ(out.str(), "* a\n  b\n");
    reset();
    ASSERT_TRUE(cmd::current_context(console, std::nullopt));
    EXPECT_EQ(out.str(), "a\n");
    reset();
    // The option wins over the stored current context a.
    ASSERT_TRUE(cmd::current_context(console, "b"));
    EXPECT_EQ(out.str(), "b\n");
}

TEST_F(ConfigCommands, ViewMasksSecretsAndAddsNothing) {
    ZinthCtlConfig config;
    config.current_context = "a";
    // Both secrets contain the text s3cr3t, so one search of the output below covers the two of
    // them.
    config.contexts["a"] = ContextConfig{
        .server = "https://a",
        .default_tenant = std::nullopt,
        .oidc = OidcConfig{"i", "c", std::nullopt, "client-s3cr3t"},
        .auth = AuthConfig{"token-s3cr3t", std::nullopt},
    };
    save(config);
    ASSERT_TRUE(cmd::view(console));
    // The expected text is made from the configuration as it was before saving, so any default
    // filled in by saving, loading or viewing would show as a difference.
    EXPECT_EQ(out.str(), config_to_yaml(config, Form::Display).value());
    EXPECT_EQ(out.str().find("s3cr3t"), std::string::npos);
    EXPECT_NE(out.str().find("clientSecret: " + std::string(MASK)), std::string::npos);
    EXPECT_NE(out.str().find("token: " + std::string(MASK)), std::string::npos);
}

TEST_F(ConfigCommands, DeleteContext) {
    EXPECT_EQ(error_of(cmd::delete_context(console, "x")), "context 'x' not found");
    save_contexts({"a", "b"}, "a");
    ASSERT_TRUE(save_credentials("a", Credentials{"ta", std::nullopt, std::nullopt}));
    ASSERT_TRUE(save_credentials("b", Credentials{"tb", std::nullopt, std::nullopt}));

    ASSERT_TRUE(cmd::delete_context(console, "a"));
    EXPECT_EQ(err.str(),
              "Warning: deleted the active context. Run `zinthctl config use-context <name>` to "
              "set a new one.\n");
    EXPECT_EQ(out.str(), "Context \"a\" deleted.\n");
    ZinthCtlConfig config = loaded();
    // The current context is cleared and not handed on to b, even though b is now the only one.
    EXPECT_EQ(config.current_context, std::nullopt);
    EXPECT_EQ(config.contexts.size(), 1u);
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"b"});

    reset();
    ASSERT_TRUE(cmd::delete_context(console, "b"));
    // The file no longer names a current context, so deleting b gives no warning.
    EXPECT_EQ(err.str(), "");
    // Deleting the last context keeps the file, with an explicit null and an empty map.
    EXPECT_EQ(read_file(config_file()), "currentContext: null\ncontexts: {}\n");
}

// The tokens go before the configuration is saved: a deletion that fails, or is killed,
// after that leaves a context that signs in again, never tokens without their context.
TEST_F(ConfigCommands, DeleteContextWarnsBeforeAFailedSaveAndRemovesTheTokensFirst) {
    save_contexts({"a", "b"}, "a");
    ASSERT_TRUE(save_credentials("a", Credentials{"ta", std::nullopt, std::nullopt}));
    std::string before = read_file(config_file());
    // The file size limit and the signal setting apply to the whole process and would upset the
    // tests that follow, so they are changed in a child.
    int status = zinth_test::in_child([&] {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write fails with an error that the command can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are one byte, so the temporary file can be created but not filled.
        struct rlimit limit {
            1, 1
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = cmd::delete_context(console, "a");
        // Status 1 means that the deletion succeeded or failed for another reason; status 2 means
        // that the warning was missing or a success line was printed.
        if (result || !result.error().text().starts_with("failed to write temp file for ")) {
            return 1;
        }
        // The streams are checked inside the child, because the parent does not see changes to the
        // child's memory.
        bool warned = err.str().starts_with("Warning: deleted the active context.");
        return warned && out.str().empty() ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    // The disk is shared with the child, so the parent can check it: the configuration is
    // untouched and the token file is gone.
    EXPECT_EQ(read_file(config_file()), before);
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{});
}

// A context whose tokens cannot be removed is not deleted: they would outlive it.
TEST_F(ConfigCommands, DeleteContextRefusedWhileItsCredentialsCannotBeRemoved) {
    save_contexts({"a", ".."});
    const std::string before = read_file(config_file());
    // A folder stands where the context's token file would be, which makes the removal fail on any
    // run.
    fs::create_directories(credentials_dir() / "a" / "inside");  // a folder: cannot be removed
    EXPECT_EQ(error_of(cmd::delete_context(console, "a")), "failed to remove credentials file " +
                                                               (credentials_dir() / "a").string() +
                                                               ": Is a directory (os error 21)");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(read_file(config_file()), before);
    // An unfit name never reaches the file system: the credentials folder stays.
    reset();
    ASSERT_TRUE(cmd::delete_context(console, ".."));
    // Joined to the credentials folder, ".." would mean the configuration folder. The context is
    // deleted from the configuration without a file operation on that path.
    EXPECT_TRUE(fs::is_directory(credentials_dir() / "a"));
    EXPECT_TRUE(fs::exists(config_file()));
}

// An entry of the older single file would come back as the deleted context's file at the
// next migration: the file is migrated first, and the context's entry goes with it.
TEST_F(ConfigCommands, DeleteContextMigratesTheOlderCredentialsFileFirst) {
    save_contexts({"a", "b"});
    // The older format is a single file at the very path where the credentials folder now stands.
    write_file(credentials_dir(),
               "contexts:\n  a:\n    accessToken: ta\n  b:\n    accessToken: tb\n");
    ASSERT_TRUE(cmd::delete_context(console, "a"));
    // The file for b shows that the migration took place, and the missing one for a that its entry
    // did not survive it.
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"b"});
    EXPECT_EQ(load_credentials("b")->value().access_token, "tb");
}

TEST_F(ConfigCommands, RenameContextMovesCurrentAndCredentials) {
    save_contexts({"a", "b"}, "a");
    std::string before = read_file(config_file());
    EXPECT_EQ(error_of(cmd::rename_context(console, "x", "y")), "context 'x' not found");
    EXPECT_EQ(error_of(cmd::rename_context(console, "a", "b")), "context 'b' already exists");
    // Both refused renames leave the file as it was, byte for byte.
    EXPECT_EQ(read_file(config_file()), before);

    ASSERT_TRUE(save_credentials("a", Credentials{"ta", std::nullopt, std::nullopt}));
    ASSERT_TRUE(cmd::rename_context(console, "a", "c"));
    EXPECT_EQ(out.str(), "Context renamed: \"a\" \u2192 \"c\".\n");
    ZinthCtlConfig config = loaded();
    // The current context follows the rename; otherwise it would name a context that no longer
    // exists.
    EXPECT_EQ(config.current_context, "c");
    EXPECT_TRUE(config.contexts.contains("c"));
    EXPECT_FALSE(config.contexts.contains("a"));
    EXPECT_EQ(load_credentials("c")->value().access_token, "ta");
    // The token file is moved and not copied: nothing remains under the old name.
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"c"});

    reset();
    // The name is already taken, but by the context itself, so this is no conflict. Because
    // whatever stands under the new name is normally removed first, the tokens must be shown to
    // survive.
    ASSERT_TRUE(cmd::rename_context(console, "c", "c"));  // onto itself
    EXPECT_EQ(load_credentials("c")->value().access_token, "ta");
}

TEST_F(ConfigCommands, RenameContextMigratesTheOlderCredentialsFileFirst) {
    save_contexts({"a"});
    write_file(credentials_dir(), "contexts:\n  a:\n    accessToken: ta\n");
    // Renaming before the migration would leave the entry under a in the old file, and b would
    // have no tokens.
    ASSERT_TRUE(cmd::rename_context(console, "a", "b"));
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"b"});
    EXPECT_EQ(load_credentials("b")->value().access_token, "ta");
}

// What stands under the new name is removed before the configuration is saved; what cannot
// be removed stops the rename before anything changes.
TEST_F(ConfigCommands, RenameContextRefusedWhileTheNewNameHoldsWhatCannotBeRemoved) {
    save_contexts({"a"});
    ASSERT_TRUE(save_credentials("a", Credentials{"ta", std::nullopt, std::nullopt}));
    const std::string before = read_file(config_file());
    // A folder under the new name blocks the place to which a's token file has to move.
    fs::create_directories(credentials_dir() / "b" / "inside");  // cannot be replaced
    auto result = cmd::rename_context(console, "a", "b");
    EXPECT_EQ(error_of(result), "failed to remove credentials file " +
                                    (credentials_dir() / "b").string() +
                                    ": Is a directory (os error 21)");
    EXPECT_EQ(result.error().kind, ConfigErrorKind::Io);
    EXPECT_EQ(read_file(config_file()), before);
    // The refusal comes before the move, so the tokens are still found under the old name.
    EXPECT_EQ(load_credentials("a")->value().access_token, "ta");
    EXPECT_EQ(out.str(), "");
}

TEST_F(ConfigCommands, RenameContextNeverMovesFilesOfUnfitNames) {
    // Joined to the credentials folder, "x/.." would lead back to that folder itself, so moving a
    // file by that name must not be tried.
    save_contexts({"a", "x/.."});
    ASSERT_TRUE(save_credentials("a", Credentials{"ta", std::nullopt, std::nullopt}));
    // A new name that cannot name a file is refused; nothing changes.
    const std::string before = read_file(config_file());
    EXPECT_EQ(error_of(cmd::rename_context(console, "a", "../a")),
              "invalid context name \"../a\": a context name must not be empty, \".\" or "
              "\"..\", nor contain \"/\"");
    EXPECT_EQ(read_file(config_file()), before);
    // An unfit name already in the file may be renamed away; no file is moved for it.
    ASSERT_TRUE(cmd::rename_context(console, "x/..", "b"));
    // The renamed context has no token file, and the one belonging to a is left alone.
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"a"});
    EXPECT_EQ(entries(config_dir()), (std::vector<std::string>{".lock", "config", "credentials"}));
    EXPECT_EQ(loaded().contexts.count("b"), 1u);
}

TEST_F(ConfigCommands, InitAsksOnStandardErrorAndWritesOneContext) {
    // One line for each question: a name, an empty line for the default server, a tenant whose
    // spaces are trimmed, an issuer, and an empty line for the default client id.
    input("prod\n\n  acme  \nhttps://id.example/realms/x\n\n");
    ASSERT_TRUE(cmd::init(console));
    // The questions run together because the answers come from a stream and are not echoed.
    // Keeping them on standard error leaves standard output to the result.
    EXPECT_EQ(err.str(), "Context name [default]: Server URL [" + std::string(DEFAULT_SERVER_URL) +
                             "]: Default tenant (leave empty to skip): OIDC issuer URL (leave "
                             "empty to skip): OIDC client ID [zinthctl]: ");
    EXPECT_EQ(out.str(), "Config written to " + config_file().string() + "\n");
    ZinthCtlConfig config = loaded();
    EXPECT_EQ(config.current_context, "prod");
    ASSERT_EQ(config.contexts.size(), 1u);
    const ContextConfig& prod = config.contexts.at("prod");
    EXPECT_EQ(prod.server, std::string(DEFAULT_SERVER_URL));
    EXPECT_EQ(prod.default_tenant, "acme");
    EXPECT_EQ(prod.oidc,
              (OidcConfig{"https://id.example/realms/x", "zinthctl", std::nullopt, std::nullopt}));
    EXPECT_EQ(prod.auth, std::nullopt);
    // Readable and writable by the owner alone, as the file can hold tokens and client secrets.
    EXPECT_EQ(mode_of(config_file()), 0600u);
}

TEST_F(ConfigCommands, InitWithoutIssuerAsksNoClientIdAndEndOfInputTakesDefaults) {
    // No input at all: each question meets the end of input and takes its default, without an
    // error or a repeated question.
    input("");
    ASSERT_TRUE(cmd::init(console));
    EXPECT_EQ(err.str().find("OIDC client ID"), std::string::npos);
    ZinthCtlConfig config = loaded();
    EXPECT_EQ(config.current_context, "default");
    // Built from an empty context plus the server, so the comparison also proves that the tenant,
    // the OIDC section and the auth section stay unset.
    ContextConfig expected;
    expected.server = std::string(DEFAULT_SERVER_URL);
    EXPECT_EQ(config.contexts.at("default"), expected);
}

TEST_F(ConfigCommands, InitAsksBeforeReplacingAnExistingFile) {
    save_contexts({"old1", "old2"});
    std::string before = read_file(config_file());
    std::string question =
        "Config already exists at " + config_file().string() + ". Overwrite? [y/N] ";
    // Anything but a plain y refuses, so "yes" and "yy" do too. An empty line and the end of input
    // fall to the default N.
    for (std::string answer : {"yes\n", "\n", "", "n\n", "yy\n"}) {
        reset();
        input(answer);
        ASSERT_TRUE(cmd::init(console)) << answer;
        EXPECT_EQ(err.str(), question);
        EXPECT_EQ(out.str(), "Aborted.\n");
        EXPECT_EQ(read_file(config_file()), before);
    }
    reset();
    // The answer is accepted in upper case and with spaces around it. After the name and the
    // server, the two empty lines skip the tenant and the issuer, so no client id is asked for.
    input("  Y \nnew\nhttps://s\n\n\n");
    ASSERT_TRUE(cmd::init(console));
    // Only the start is compared, because the remaining questions follow in the same stream.
    EXPECT_TRUE(err.str().starts_with(question + "Context name [default]: "));
    ZinthCtlConfig config = loaded();  // the old contexts are not merged
    ASSERT_EQ(config.contexts.size(), 1u);
    EXPECT_EQ(config.contexts.at("new").server, "https://s");
}

TEST_F(ConfigCommands, InitRefusesInputThatIsNotUtf8) {
    // The first answer is valid and the second is not, so the failure comes in the middle of the
    // questions.
    input("ok\n\xff\xfe\n");
    auto result = cmd::init(console);
    EXPECT_EQ(error_of(result), "stream did not contain valid UTF-8");
    EXPECT_EQ(result.error().kind, ConfigErrorKind::Io);
    // The file is written after the last answer, so giving up halfway leaves nothing behind.
    EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(ConfigCommands, PromptReportsAnUnreadableInput) {
    // The bad bit stands for a failed read. Unlike the end of input, it must not pass for an empty
    // answer that takes the default.
    in.setstate(std::ios::badbit);
    auto answer = cmd::prompt(console, "Server URL", "https://s");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ConfigErrorKind::Io);
    // The question is printed before the read, so it appears even when the read fails.
    EXPECT_EQ(err.str(), "Server URL [https://s]: ");
}

TEST_F(ConfigCommands, CommandsReportAMalformedFile) {
    // Well-formed YAML with a list where the contexts map belongs, holding a text that the error
    // must not repeat.
    write_config("contexts: [s3cr3t]\n");
    auto result = cmd::get_contexts(console, std::nullopt);
    EXPECT_TRUE(error_of(result).starts_with("failed to parse " + config_file().string()));
    EXPECT_EQ(result.error().kind, ConfigErrorKind::Parse);
    EXPECT_EQ(result.error().text().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
