/*
 * Exercises the store that keeps each context's tokens in a file of its own, and the move from an
 * older single file that held them all. That older file sits at the path the folder takes later,
 * so a migration sets it aside, writes one file per context and removes it last. Loading and
 * removing finish a pending migration before their own work, whereas saving fails while the older
 * file is in place. These tests work on real files under the fixture's home folder; the last two
 * check only expiry arithmetic.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "zinthctl_config/credentials.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zinthctl_config;
using std::chrono::sys_days;
using namespace std::chrono_literals;

class CredentialsStoreTest : public zinth_test::TempHome {
  protected:
    // This is the same path as credentials_dir(): a regular file here is the older format, a
    // folder is the current one. The tests tell the two states apart by the file type.
    fs::path legacy() const { return config_dir() / "credentials"; }
    // The older file waits here while its entries are written out, so its presence means that a
    // migration has not finished.
    fs::path aside() const { return config_dir() / "credentials.migrating"; }
    // Joins the name without checking it, so tests can also plant files under names that the store
    // itself refuses.
    fs::path file_of(const std::string& name) const { return credentials_dir() / name; }
};

TEST_F(CredentialsStoreTest, SavedFileHasThreeKeysAndOwnerOnlyBits) {
    Credentials full{"access-1", "refresh-1", "2030-01-02T03:04:05+00:00"};
    ASSERT_TRUE(save_credentials("prod", full));
    EXPECT_EQ(mode_of(credentials_dir()), 0700u);
    EXPECT_EQ(mode_of(file_of("prod")), 0600u);
    std::string text = read_file(file_of("prod"));
    // The text after expiresAt is left open here; the load below compares its value.
    EXPECT_TRUE(text.starts_with("accessToken: access-1\nrefreshToken: refresh-1\nexpiresAt: "))
        << text;
    EXPECT_EQ(load_credentials("prod").value(), std::optional(full));

    // Saving again replaces the whole file. Absent fields are written as null, so refresh-1 does
    // not live on beside access-2.
    Credentials bare{"access-2", std::nullopt, std::nullopt};
    ASSERT_TRUE(save_credentials("prod", bare));
    EXPECT_EQ(read_file(file_of("prod")),
              "accessToken: access-2\nrefreshToken: null\nexpiresAt: null\n");
    EXPECT_EQ(load_credentials("prod").value(), std::optional(bare));
    // Neither of the two saves leaves a temporary file next to the result.
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"prod"});
}

TEST_F(CredentialsStoreTest, ALinkedCredentialsFolderKeepsTheBitsOfWhatItPointsAt) {
    // A folder of ours that only we can write may stand behind a link; its bits stay.
    const fs::path target = home() / "kept";
    fs::create_directories(target);
    // The mode is set outright because the umask may cut the bits that create_directories asks
    // for.
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    fs::create_directories(config_dir());
    fs::create_symlink(target, credentials_dir());
    Credentials stored{"access-1", std::nullopt, std::nullopt};
    ASSERT_TRUE(save_credentials("prod", stored));
    EXPECT_EQ(mode_of(target), 0755u);
    EXPECT_EQ(mode_of(target / "prod"), 0600u);
    EXPECT_EQ(load_credentials("prod").value(), std::optional(stored));

    // One that others can write is neither changed nor used.
    ASSERT_EQ(::chmod(target.c_str(), 01777), 0);
    // The sticky bit in 01777 stops others from replacing our files but not from adding new ones,
    // so the folder is refused like any other that they can write to.
    auto saved = save_credentials("prod", stored);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().text().starts_with("refusing to use ")) << saved.error().text();
    auto loaded = load_credentials("prod");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(mode_of(target), 01777u);

    // A file of credentials others can write is refused too.
    fs::remove(credentials_dir());
    // The removal took away the link and not its target, so this save creates a real folder in its
    // place.
    ASSERT_TRUE(save_credentials("prod", stored));
    // 0622 keeps the owner's read and write bits, so the load can fail only because group and
    // others may write.
    ASSERT_EQ(::chmod(file_of("prod").c_str(), 0622), 0);
    EXPECT_FALSE(load_credentials("prod"));
}

TEST_F(CredentialsStoreTest, LongTokensAreWrittenOnOneLine) {
    // Access tokens are often more than a thousand characters; the file stays one line per key.
    std::string token = "eyJhbGciOiJSUzI1NiJ9." + std::string(1200, 'x') + ".c2ln";
    std::string refresh(300, 'r');
    ASSERT_TRUE(save_credentials("prod", Credentials{token, refresh, std::nullopt}));
    // Folding or quoting a long value would break this exact match, even if the file still loaded
    // to the same tokens.
    EXPECT_EQ(read_file(file_of("prod")),
              "accessToken: " + token + "\nrefreshToken: " + refresh + "\nexpiresAt: null\n");
    EXPECT_EQ(load_credentials("prod").value(),
              std::optional(Credentials{token, refresh, std::nullopt}));
}

// The outer result tells failure and the inner optional tells absence, so a missing file is a
// success that holds nullopt. Loading must not create even the configuration folder.
TEST_F(CredentialsStoreTest, MissingFileIsNoCredentialsAndCreatesNothing) {
    auto loaded = load_credentials("nobody");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, std::nullopt);
    EXPECT_FALSE(fs::exists(config_dir()));
}

TEST_F(CredentialsStoreTest, ReadingRules) {
    // Key order is free, unknown keys are skipped and an explicit null reads as absent.
    write_file(file_of("a"), "refreshToken: null\nextra: [1]\naccessToken: t\n");
    EXPECT_EQ(load_credentials("a").value(),
              std::optional(Credentials{"t", std::nullopt, std::nullopt}));

    // The second text is only a part of the message. An empty one is found in any text, so the
    // unclosed quote checks just the kind, the prefix and that the value is not shown.
    struct Case {
        std::string text;
        std::string what;
    };
    const Case cases[] = {
        {"refreshToken: s3cr3t\n", "missing field `accessToken`"},
        {"", "unexpected end of input"},
        {"accessToken: [s3cr3t]\n", "invalid type: sequence"},
        {"accessToken: s3cr3t\naccessToken: s3cr3t\n", "accessToken"},
        {"accessToken: 's3cr3t\n", ""},
        {"s3cr3t\n", "invalid type: string"},
    };
    for (const auto& c : cases) {
        write_file(file_of("a"), c.text);
        auto loaded = load_credentials("a");
        ASSERT_FALSE(loaded) << c.text;
        std::string text = loaded.error().text();
        EXPECT_EQ(loaded.error().kind, ConfigErrorKind::Parse);
        EXPECT_TRUE(text.starts_with("failed to parse " + file_of("a").string() + ": ")) << text;
        EXPECT_NE(text.find(c.what), std::string::npos) << text;
        // The marker plays the part of a token, which must not reach an error text, since errors
        // may end up on a screen or in a log.
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    }
}

TEST_F(CredentialsStoreTest, UnfitContextNamesNeverBecomePaths) {
    fs::create_directories(credentials_dir());
    // Seen from inside the credentials folder, "../escaped" would resolve to this file, so a load
    // would return its token and a save would overwrite it.
    write_file(config_dir() / "escaped", "accessToken: outside\n");
    // The length 3 keeps the NUL byte inside the name; without it the string would end there and
    // become the fit name "a".
    for (std::string name :
         {std::string(""), std::string("."), std::string(".."), std::string("../escaped"),
          std::string("a/b"), std::string("a\0b", 3), std::string(".tmpAbC123")}) {
        // Loading and saving answer differently. A load reports that there are no credentials, but
        // a save has to fail, since a silent success would lose the tokens.
        auto loaded = load_credentials(name);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(*loaded, std::nullopt);
        auto saved = save_credentials(name, Credentials{"x", std::nullopt, std::nullopt});
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, ConfigErrorKind::Message);
        EXPECT_NE(saved.error().text().find("context name"), std::string::npos);
    }
    EXPECT_TRUE(entries(credentials_dir()).empty());
    EXPECT_EQ(read_file(config_dir() / "escaped"), "accessToken: outside\n");
    // Names that are plain components work, dots inside included.
    for (std::string name : {"...", ".hidden", "prod.eu", "a b"}) {
        ASSERT_TRUE(save_credentials(name, Credentials{name, std::nullopt, std::nullopt}));
        EXPECT_EQ(load_credentials(name)->value().access_token, name);
    }
}

// Saving sweeps temporary files that a killed save left behind, by their names; so no
// context may take such a name, and nothing of a context is swept.
TEST_F(CredentialsStoreTest, NoContextTakesTheNameOfATemporaryFile) {
    for (std::string name : {".tmpAbC123", ".tmp000000", ".tmpzzzzzz"}) {
        EXPECT_FALSE(is_fit_context_name(name)) << name;
        // This check reports kind Config, while save_credentials refuses the same sort of name
        // with kind Message.
        auto refused = check_context_name(name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().kind, ConfigErrorKind::Config);
        EXPECT_EQ(refused.error().text(),
                  "invalid context name \"" + name +
                      "\": names of \".tmp\" and six letters or digits are kept for temporary "
                      "files");
    }
    // A leftover holding another context's tokens is never taken as the tokens of a context
    // of that name; the next save sweeps it.
    write_file(file_of(".tmpAbC123"), "accessToken: leftover\n");
    auto loaded = load_credentials(".tmpAbC123");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, std::nullopt);
    // Names close to those of temporary files are names like any other, and keep their files.
    const std::vector<std::string> near{".tmp",       ".tmpAbC12",  ".tmpAbC1234",
                                        ".tmp-bC123", "xtmpAbC123", ".TMPAbC123"};
    // Each name misses the pattern in one point: nothing after the prefix, five or seven
    // characters, a hyphen among the six, a different first character, or capitals in the prefix.
    // As saving sweeps, the earlier files must also outlive the later saves.
    for (const std::string& name : near) {
        EXPECT_TRUE(check_context_name(name)) << name;
        ASSERT_TRUE(save_credentials(name, Credentials{name, std::nullopt, std::nullopt})) << name;
    }
    ASSERT_TRUE(save_credentials("dev", Credentials{"dev", std::nullopt, std::nullopt}));
    std::vector<std::string> kept = near;
    kept.push_back("dev");
    std::sort(kept.begin(), kept.end());
    // The leftover is missing from the list, which shows that a sweep ran. The sort above puts the
    // expected names in the order in which entries() returns them.
    EXPECT_EQ(entries(credentials_dir()), kept);
    for (const std::string& name : kept) {
        auto credentials = load_credentials(name);
        ASSERT_TRUE(credentials && *credentials) << name;
        EXPECT_EQ((*credentials)->access_token, name);
    }
}

TEST_F(CredentialsStoreTest, MigrationSplitsTheOlderFile) {
    write_file(legacy(),
               "contexts:\n"
               "  b:\n    accessToken: tb\n"
               "  a:\n    accessToken: ta\n    refreshToken: ra\n    expiresAt: x\n");
    // Loading one context migrates the whole file, so a gets its file too although only b was
    // asked for.
    auto loaded = load_credentials("b");
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded.value(), std::optional(Credentials{"tb", std::nullopt, std::nullopt}));
    EXPECT_TRUE(fs::is_directory(legacy()));
    EXPECT_EQ(mode_of(credentials_dir()), 0700u);
    EXPECT_EQ(entries(credentials_dir()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(mode_of(file_of("a")), 0600u);
    // The expiry "x" is no date and is carried over as it stands: the migration copies the text
    // and does not judge it.
    EXPECT_EQ(load_credentials("a").value(), std::optional(Credentials{"ta", "ra", "x"}));
    EXPECT_FALSE(fs::exists(aside()));
    // The lock file stays behind after the migration, so it belongs in the list.
    EXPECT_EQ(entries(config_dir()), (std::vector<std::string>{".lock", "credentials"}));
}

TEST_F(CredentialsStoreTest, OlderFileWithoutContextsBecomesAnEmptyFolder) {
    for (std::string text : {"", "~\n", "other: 1\n", "contexts:\n"}) {
        write_file(legacy(), text);
        // An empty text is an error in a context's own file but not here, where it means that
        // there is nothing to move.
        ASSERT_TRUE(migrate_credentials_if_needed(config_dir())) << text;
        EXPECT_TRUE(fs::is_directory(legacy())) << text;
        EXPECT_TRUE(entries(legacy()).empty()) << text;
        // Takes away the empty folder, since the next round needs this path for a regular file.
        fs::remove(legacy());
    }
}

TEST_F(CredentialsStoreTest, OlderFileThatDoesNotParseStays) {
    std::string text = "contexts:\n  a:\n    refreshToken: s3cr3t\n";
    write_file(legacy(), text);
    // One bad entry stops the whole migration. This is found before the file is set aside, so it
    // is still at its old place with its text unchanged.
    auto loaded = load_credentials("a");
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().text().starts_with("failed to parse legacy credentials " +
                                                  legacy().string() + ": "));
    EXPECT_EQ(loaded.error().text().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(read_file(legacy()), text);

    write_file(legacy(), "contexts:\n  ..:\n    accessToken: t\n");
    // An unfit name is also caught before the file is set aside. A name that passes the check but
    // cannot be written fails later, after some files exist, as the test with the long name shows.
    auto unfit = migrate_credentials_if_needed(config_dir());
    ASSERT_FALSE(unfit);
    EXPECT_EQ(unfit.error().kind, ConfigErrorKind::Message);
    EXPECT_TRUE(fs::is_regular_file(legacy()));
}

TEST_F(CredentialsStoreTest, SavingWhileTheOlderFileStandsFails) {
    std::string text = "contexts:\n  a:\n    accessToken: ta\n";
    write_file(legacy(), text);
    // Saving does not migrate by itself. It tries to create the folder where the file stands and
    // fails, which keeps the older tokens; the migration has to run first, for example through a
    // load.
    auto saved = save_credentials("a", Credentials{"new", std::nullopt, std::nullopt});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().text().starts_with("failed to create credentials directory " +
                                                 legacy().string() + ": "));
    EXPECT_EQ(read_file(legacy()), text);
}

// A context name too long for the file system passes the name check but fails when its
// file is written: the migration stops halfway, after the first context's file.
TEST_F(CredentialsStoreTest, MigrationFailingHalfwayKeepsEveryToken) {
    // Common file systems allow 255 bytes for one name, so 300 characters are refused by the
    // system when the file is created.
    std::string long_name(300, 'z');
    std::string text =
        "contexts:\n  a:\n    accessToken: ta\n  " + long_name + ":\n    accessToken: tz\n";
    write_file(legacy(), text);
    auto failed = migrate_credentials_if_needed(config_dir());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ConfigErrorKind::Io);
    EXPECT_EQ(read_file(aside()), text);  // every token is still on disk
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"a"});

    // The next run resumes from the file set aside, and fails the same way until it is fixed.
    EXPECT_FALSE(load_credentials("a"));
    // Context a already has a file of its own, yet its load failed too, because a pending
    // migration has to finish first. The file set aside still holds both tokens.
    EXPECT_EQ(read_file(aside()), text);
}

TEST_F(CredentialsStoreTest, MigrationResumesFromTheFileSetAside) {
    // The state an interrupted migration leaves: the older file set aside, the folder with
    // some files written, and since then a newer sign-in saved for context a.
    write_file(aside(), "contexts:\n  a:\n    accessToken: old-a\n  b:\n    accessToken: old-b\n");
    // This save works because the older file no longer occupies the path of the folder.
    ASSERT_TRUE(save_credentials("a", Credentials{"new-a", std::nullopt, std::nullopt}));

    auto loaded = load_credentials("b");
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->value().access_token, "old-b");
    // A file already in the folder wins over the entry set aside; otherwise resuming would bring
    // back old tokens after a newer sign-in.
    EXPECT_EQ(load_credentials("a")->value().access_token, "new-a");
    // The file set aside goes away only after a resumed migration succeeds; a failed one keeps it,
    // as the test before this one shows.
    EXPECT_FALSE(fs::exists(aside()));
    EXPECT_EQ(mode_of(file_of("b")), 0600u);
}

TEST_F(CredentialsStoreTest, OlderFileBesideAnUnfinishedMigrationIsNotOverwritten) {
    std::string pending = "contexts:\n  a:\n    accessToken: pending\n";
    write_file(aside(), pending);
    write_file(legacy(), "contexts:\n  b:\n    accessToken: tb\n");
    // Setting the second file aside under the same name would replace the first and lose the
    // pending token, so the migration fails and both files stay.
    ASSERT_FALSE(migrate_credentials_if_needed(config_dir()));
    EXPECT_EQ(read_file(aside()), pending);
    EXPECT_TRUE(fs::is_regular_file(legacy()));
}

// The older file is read as ours only when it could have been written by us alone.
TEST_F(CredentialsStoreTest, OlderFilesOthersCouldHaveWrittenAreRefusedAndKept) {
    const std::string text = "contexts:\n  a:\n    accessToken: theirs\n";
    for (const fs::path& older : {legacy(), aside()}) {
        // Each round starts from nothing. The file refused in the first round would otherwise
        // stand beside the one set aside, and that pair fails for a different reason.
        fs::remove_all(config_dir());
        write_file(older, text);
        ASSERT_EQ(::chmod(older.c_str(), 0666), 0);
        auto loaded = load_credentials("a");
        ASSERT_FALSE(loaded) << older;
        EXPECT_EQ(loaded.error().text(), "refusing to use " + older.string() +
                                             ": group or others can write to it; run `chmod "
                                             "go-w " +
                                             older.string() + "`");
        EXPECT_EQ(read_file(older), text);
        // In the first round this asks for a name below a regular file, which exists() answers
        // with false rather than with an error.
        EXPECT_FALSE(fs::exists(file_of("a")));
    }
}

// Nor is one that another user owns, at its own place or set aside.
TEST_F(CredentialsStoreTest, OlderFilesOfAnotherUserAreRefusedAndKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving a file to another user";
    const std::string text = "contexts:\n  a:\n    accessToken: theirs\n";
    for (const fs::path& older : {legacy(), aside()}) {
        fs::remove_all(config_dir());
        write_file(older, text);
        // Mode 0600 passes the check on write bits, so the refusal can come only from the owner.
        // Root can read the file anyway, so no plain permission error can take the place of that
        // check.
        ASSERT_EQ(::chmod(older.c_str(), 0600), 0);
        ASSERT_EQ(
            ::chown(older.c_str(), zinth_test::UNPRIVILEGED_USER, zinth_test::UNPRIVILEGED_USER),
            0);
        auto foreign = load_credentials("a");
        ASSERT_FALSE(foreign) << older;
        // The uid is spelled out in the message, so this text and UNPRIVILEGED_USER have to change
        // together.
        EXPECT_EQ(foreign.error().text(),
                  "refusing to use " + older.string() +
                      ": it belongs to another user (uid 65534); remove it, or make it yours "
                      "with `chown`");
        EXPECT_EQ(read_file(older), text);
        EXPECT_FALSE(fs::exists(file_of("a")));
    }
}

// Tokens are stored only for the context they were issued for, as it is at the moment of
// saving.
TEST_F(CredentialsStoreTest, SignInTokensAreSavedOnlyForTheSameContext) {
    const OidcConfig signed_in{"https://id.example", "cli", std::nullopt, std::nullopt};
    const Credentials tokens{"new", std::nullopt, std::nullopt};
    const std::string changed =
        "the tokens were not saved: context 'a' now signs in with another OIDC issuer or client "
        "id";
    struct Case {
        std::string config;
        std::string error;  // empty: saved
    };
    // Both the issuer and the client id must match those of the sign-in. A context that exists
    // without any OIDC settings counts as changed, not as missing.
    for (const Case& c : std::vector<Case>{
             {"contexts:\n  a:\n    oidc: {issuer: 'https://id.example', clientId: cli}\n", ""},
             {"contexts:\n  b:\n    oidc: {issuer: 'https://id.example', clientId: cli}\n",
              "the tokens were not saved: context 'a' no longer exists"},
             {"contexts: {}\n", "the tokens were not saved: context 'a' no longer exists"},
             {"contexts:\n  a:\n    oidc: {issuer: 'https://other.example', clientId: cli}\n",
              changed},
             {"contexts:\n  a:\n    oidc: {issuer: 'https://id.example', clientId: other}\n",
              changed},
             {"contexts:\n  a:\n    server: https://x.example\n", changed},
         }) {
        // The first case saves a file for a; left in place, it would break the later checks that
        // no such file exists.
        fs::remove_all(config_dir());
        write_config(c.config);
        auto saved = save_credentials_for("a", signed_in, tokens);
        if (c.error.empty()) {
            ASSERT_TRUE(saved) << saved.error().text();
            EXPECT_EQ(load_credentials("a").value(), std::optional(tokens));
        } else {
            ASSERT_FALSE(saved) << c.config;
            EXPECT_EQ(saved.error().text(), c.error);
            EXPECT_FALSE(fs::exists(file_of("a"))) << c.config;
        }
    }
}

// Before a sign-in or a refresh, whether its tokens could be saved is found out with the
// error the save would give, and without saving anything.
TEST_F(CredentialsStoreTest, TheCheckBeforeASignInFailsAsTheSaveWould) {
    const OidcConfig signed_in{"https://id.example", "cli", std::nullopt, std::nullopt};
    const std::string same =
        "contexts:\n  a:\n    oidc: {issuer: 'https://id.example', clientId: cli}\n";
    struct Case {
        std::string what;
        std::string config;
        // Puts an obstacle in place once the configuration is written. It has to run after the
        // cleanup, because each round begins by deleting the configuration folder.
        std::function<void()> make;
        std::string error;  // empty: it passes
    };
    const std::vector<Case> cases{
        {"a context that signs in so", same, [] {}, ""},
        {"a context since deleted", "contexts: {}\n", [] {},
         "the tokens were not saved: context 'a' no longer exists"},
        {"a context that now signs in elsewhere",
         "contexts:\n  a:\n    oidc: {issuer: 'https://other.example', clientId: cli}\n", [] {},
         "the tokens were not saved: context 'a' now signs in with another OIDC issuer or client "
         "id"},
        {"a lock that is a folder", same, [&] { fs::create_directories(config_dir() / ".lock"); },
         "refusing to use " + (config_dir() / ".lock").string() + ": it is a folder; remove it"},
        {"a file where the credentials folder goes", same,
         [&] { write_file(credentials_dir(), "contexts: {}\n"); },
         "failed to create credentials directory " + credentials_dir().string() +
             ": File exists (os error 17)"},
    };
    for (const Case& c : cases) {
        fs::remove_all(config_dir());
        write_config(c.config);
        c.make();
        auto checked = check_credentials_for("a", signed_in);
        if (c.error.empty()) {
            ASSERT_TRUE(checked) << c.what << ": " << checked.error().text();
            // A check that passes leaves the credentials folder created, with its owner-only bits,
            // but with no file in it.
            EXPECT_EQ(mode_of(credentials_dir()), 0700u);
            EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{}) << c.what;
            continue;
        }
        ASSERT_FALSE(checked) << c.what;
        EXPECT_EQ(checked.error().text(), c.error) << c.what;
        EXPECT_FALSE(fs::exists(file_of("a"))) << c.what;
        // The save runs in the same state as the check, so the two errors can be compared word for
        // word. An obstacle that only the save noticed would come to light after the sign-in, when
        // its tokens could no longer be kept.
        auto saved =
            save_credentials_for("a", signed_in, Credentials{"t", std::nullopt, std::nullopt});
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(saved.error().text(), c.error) << c.what;
    }
}

// Removing a context's tokens: an entry of the older single file would otherwise come back
// as its file at the next migration; temporary files a killed save left are swept; what
// cannot be removed is reported, for the context must then stay.
TEST_F(CredentialsStoreTest, RemovingMigratesFirstSweepsAndReportsWhatItCannotRemove) {
    write_file(legacy(), "contexts:\n  a:\n    accessToken: ta\n  b:\n    accessToken: tb\n");
    ASSERT_TRUE(remove_credentials("a"));
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"b"});
    EXPECT_EQ(load_credentials("b")->value().access_token, "tb");

    // Nothing there, and names that never become paths, are no failure and touch nothing.
    for (std::string name : {std::string("a"), std::string(".."), std::string(".tmpAbC123")}) {
        EXPECT_TRUE(remove_credentials(name)) << name;
    }
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"b"});

    // Each of these writers of the folder sweeps what a killed save left.
    const std::vector<std::pair<std::string, std::function<bool()>>> writers{
        {"remove", [] { return remove_credentials("none").has_value(); }},
        {"rename", [] { return rename_credentials("b", "c").has_value(); }},
    };
    // The order matters. Removing "none" finds no tokens and still sweeps; the rename then moves b
    // to c, which is the only name that the list after the loop expects.
    for (const auto& [what, write] : writers) {
        write_file(file_of(".tmpXyZ789"), "accessToken: stale\n");
        ASSERT_TRUE(write()) << what;
        EXPECT_FALSE(fs::exists(file_of(".tmpXyZ789"))) << what;
    }
    EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"c"});

    // A folder in place of the file cannot be removed as a file, not even by root, so this failure
    // does not depend on who runs the test.
    fs::create_directories(file_of("d") / "inside");
    auto refused = remove_credentials("d");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ConfigErrorKind::Io);
    EXPECT_EQ(refused.error().text(), "failed to remove credentials file " + file_of("d").string() +
                                          ": Is a directory (os error 21)");
}

TEST(IsExpired, ThirtySecondMarginAndUnreadableExpiries) {
    // The half second puts the cases right at the margin: an expiry of 10:00:30.5 leaves exactly
    // 30 s and is still good, while one at 10:00:30.499999999 leaves a nanosecond less and counts
    // as expired.
    auto now = sys_days(std::chrono::year(2026) / 12 / 16) + 10h + 500ms;
    struct Case {
        std::optional<std::string> expires_at;
        bool expired;
    };
    // An expiry that is missing or cannot be read counts as not expired. Offsets are applied
    // before comparing: 12:00:29+02:00 is 10:00:29 UTC, 28.5 s away, hence expired. The year 9999
    // lies beyond what 64 bits of nanoseconds since 1970 can hold, and must not wrap round into
    // the past.
    const Case cases[] = {
        {std::nullopt, false},
        {"2026-12-16T10:00:29.5Z", true},   // 29 seconds left
        {"2026-12-16T10:00:30.5Z", false},  // exactly 30 seconds left
        {"2026-12-16T10:00:30.499999999+00:00", true},
        {"2026-12-16 10:00:31z", false},
        {"2026-12-16t09:00:00Z", true},        // an hour ago
        {"2026-12-16T12:00:31+02:00", false},  // 10:00:31 UTC
        {"2026-12-16T12:00:29+02:00", true},
        {"2026-12-16T07:00:31-03:00", false},
        {"2026-12-16", false},  // a date alone does not parse
        {"garbage", false},
        {"2026-02-30T00:00:00Z", false},
        {"2026-12-16T10:00:31", false},  // no offset
        {"9999-12-31T23:59:59Z", false},
    };
    for (const auto& c : cases) {
        Credentials credentials{"t", std::nullopt, c.expires_at};
        EXPECT_EQ(is_expired(credentials, now), c.expired) << c.expires_at.value_or("(none)");
    }
}

TEST(ExpiresAtFrom, AddsTheLifetimeAndWritesTheFractionItNeeds) {
    auto base = sys_days(std::chrono::year(2026) / 12 / 16) + 10h;
    using std::chrono::nanoseconds;
    struct Case {
        std::optional<uint64_t> lifetime;
        nanoseconds fraction;
        std::string expected;
    };
    // Without a lifetime one hour is assumed. The fraction gets 0, 3, 6 or 9 digits, as few as
    // hold it, so 120 ms gives .120. As 2027 has 365 days, 366 days lead to 2027-12-17. The
    // largest lifetime stops at the last second of 9999 and drops the fraction instead of
    // overflowing.
    const Case cases[] = {
        {std::nullopt, 0ns, "2026-12-16T11:00:00+00:00"},
        {0, 0ns, "2026-12-16T10:00:00+00:00"},
        {90, 120ms, "2026-12-16T10:01:30.120+00:00"},
        {1, 123456us, "2026-12-16T10:00:01.123456+00:00"},
        {1, 123456789ns, "2026-12-16T10:00:01.123456789+00:00"},
        {86400 * 366, 0ns, "2027-12-17T10:00:00+00:00"},
        {UINT64_MAX, 5ns, "9999-12-31T23:59:59+00:00"},
    };
    for (const auto& c : cases) {
        // The sum counts in nanoseconds, and a clock with coarser ticks would not accept it
        // without a cast. The case with nine digits needs a clock that ticks in nanoseconds.
        auto now =
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(base + c.fraction);
        EXPECT_EQ(expires_at_from(c.lifetime, now), c.expected);
    }
}

}  // namespace
