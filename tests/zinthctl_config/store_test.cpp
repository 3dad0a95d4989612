#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "support.hpp"
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/files.hpp"
#include "zinthctl_config/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zinthctl_config;

class ConfigStore : public zinth_test::TempHome {};

TEST_F(ConfigStore, ConfigDirFollowsHome) {
    auto dir = zinthctl_config::config_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, home() / ".zinthctl");
    EXPECT_FALSE(fs::exists(*dir));  // neither created nor checked

    ::setenv("HOME", "", 1);  // empty counts as unset: the password entry's home is used
    auto fallback = zinthctl_config::config_dir();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->filename(), ".zinthctl");
    EXPECT_NE(*fallback, fs::path("/.zinthctl"));
}

TEST_F(ConfigStore, MissingOrNullFilesAreEmptyConfigurations) {
    auto missing = load_config_from(config_dir());
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, ZinthCtlConfig{});
    EXPECT_FALSE(fs::exists(config_dir()));

    for (std::string text : {"", "# only a comment\n", "~\n", "NULL\n", "---\n", "!!null ''\n"}) {
        write_config(text);
        auto config = load_config_from(config_dir());
        ASSERT_TRUE(config) << text << ": " << config.error().text();
        EXPECT_EQ(*config, ZinthCtlConfig{}) << text;
    }
}

TEST_F(ConfigStore, LoadConfigReadsTheFileOfTheConfigurationFolder) {
    write_config("currentContext: a\ncontexts:\n  a:\n    server: https://a.example\n");
    auto config = load_config();
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->current_context, "a");
    EXPECT_EQ(config->contexts.at("a").server, "https://a.example");

    write_config("contexts: [\n");
    auto broken = load_config();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text(), load_config_from(config_dir()).error().text());
}

TEST_F(ConfigStore, ReadsContextsAsTextsWithNullsAndUnknownKeys) {
    write_config(
        "\xEF\xBB\xBF"
        "currentContext: null\n"
        "extra: {nested: [1, 2]}\n"
        "contexts:\n"
        "  empty:\n"
        "  tilde: ~\n"
        "  full:\n"
        "    server: 8080\n"
        "    Server: ignored\n"
        "    default_tenant: ignored\n"
        "    defaultTenant: ''\n"
        "    oidc:\n"
        "      issuer: https://id.example/realms/x\n"
        "      clientId: 'true'\n"
        "      scopes: []\n"
        "    auth: {}\n"
        "  nulls:\n"
        "    oidc: null\n"
        "    auth: ~\n");
    auto config = load_config_from(config_dir());
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->current_context, std::nullopt);
    ASSERT_EQ(config->contexts.size(), 4u);
    EXPECT_EQ(config->contexts.at("empty"), ContextConfig{});
    EXPECT_EQ(config->contexts.at("tilde"), ContextConfig{});
    EXPECT_EQ(config->contexts.at("nulls"), ContextConfig{});
    const ContextConfig& full = config->contexts.at("full");
    EXPECT_EQ(full.server, "8080");
    EXPECT_EQ(full.default_tenant, "");
    ASSERT_TRUE(full.oidc);
    EXPECT_EQ(full.oidc->client_id, "true");
    EXPECT_EQ(full.oidc->scopes, std::vector<std::string>{});
    EXPECT_EQ(full.oidc->client_secret, std::nullopt);
    EXPECT_EQ(full.auth, AuthConfig{});
}

TEST_F(ConfigStore, MalformedFilesNameFileLineAndColumnButNoValue) {
    struct Case {
        std::string text;
        std::string what;  // part of the reader's description
    };
    const Case cases[] = {
        {"- a\n- b\n", "invalid type: sequence"},
        {"''\n", "invalid type: string"},
        {"contexts:\n  a:\n    server: [s3cr3t]\n", "invalid type: sequence"},
        {"contexts:\n  a:\n    oidc: {}\n", "missing field `issuer`"},
        {"contexts:\n  a:\n    oidc:\n      clientId: s3cr3t\n", "missing field `issuer`"},
        {"contexts:\n  a:\n    oidc:\n      issuer: s3cr3t\n", "missing field `clientId`"},
        {"contexts:\n  a:\n    oidc:\n      issuer: null\n      clientId: x\n",
         "invalid type: null"},
        {"contexts:\n  a:\n    oidc:\n      issuer: i\n      clientId: c\n      scopes: s3cr3t\n",
         "invalid type: string"},
        {"contexts:\n  a: s3cr3t\n", "invalid type: string"},
        {"contexts:\n  a: [s3cr3t]\n", "invalid type: sequence"},
        {"contexts:\n  a:\n    auth:\n      token: [s3cr3t]\n", "invalid type: sequence"},
        {"contexts: s3cr3t\n", "invalid type: string"},
        {"currentContext: [s3cr3t]\n", "invalid type: sequence"},
        {"currentContext: a\ncurrentContext: b\n", "currentContext"},
        {"contexts:\n  a: {}\n  a: {}\n", ""},
        {"contexts:\n  a:\n    auth:\n      token: s3cr3t\n      token: s3cr3t\n", "token"},
        {"contexts: {}\n---\ncontexts: {}\n", ""},
        {"contexts:\n  a:\n    auth: {token: \"s3cr3t\n", ""},
        {"? [a]\n: b\n", ""},
        {"contexts:\n  a:\n    auth:\n      token: *s3cr3t\n", "unknown alias"},
        {"contexts:\n  a:\n    auth:\n      token: !s3cr3t x\n", "unsupported tag"},
    };
    std::string prefix = "failed to parse " + config_file().string() + ": ";
    for (const auto& c : cases) {
        write_config(c.text);
        auto config = load_config_from(config_dir());
        ASSERT_FALSE(config) << c.text;
        const ConfigError& error = config.error();
        EXPECT_EQ(error.kind, ConfigErrorKind::Parse) << c.text;
        std::string text = error.text();
        EXPECT_TRUE(text.starts_with(prefix)) << text;
        EXPECT_NE(text.find(c.what), std::string::npos) << text;
        EXPECT_NE(text.find(" at line "), std::string::npos) << text;
        EXPECT_NE(text.find(" column "), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
}

TEST_F(ConfigStore, ErrorPositionPointsAtTheFaultyValue) {
    write_config("contexts:\n  a:\n    server: [x]\n");
    auto config = load_config_from(config_dir());
    ASSERT_FALSE(config);
    EXPECT_NE(config.error().text().find("at line 3 column 13"), std::string::npos)
        << config.error().text();
}

TEST_F(ConfigStore, UnreadableFileIsAnIoError) {
    fs::create_directories(config_file());  // a folder where the file should be
    auto config = load_config_from(config_dir());
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().kind, ConfigErrorKind::Io);
    EXPECT_TRUE(
        config.error().text().starts_with("failed to read " + config_file().string() + ": "));

    fs::remove(config_file());
    write_config("currentContext: \xff\n");
    auto invalid = load_config_from(config_dir());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text(),
              "failed to read " + config_file().string() + ": stream did not contain valid UTF-8");
}

TEST_F(ConfigStore, EmptyConfigurationIsWrittenAsTwoLines) {
    ASSERT_TRUE(save_config(ZinthCtlConfig{}));
    EXPECT_EQ(read_file(config_file()), "currentContext: null\ncontexts: {}\n");
}

TEST_F(ConfigStore, SaveWritesEveryFieldInOrderAndReadsBackTheSame) {
    ZinthCtlConfig config;
    config.current_context = "missing";  // kept although no context has that name
    ContextConfig full;
    full.server = "8080";
    full.default_tenant = "";
    full.oidc = OidcConfig{"", "null", std::vector<std::string>{"openid", ""}, "s3cr3t"};
    full.auth = AuthConfig{"tok", "pass show zinth"};
    config.contexts["b"] = full;
    config.contexts["a"] = ContextConfig{};
    config.contexts["B"] = ContextConfig{.server = "https://x",
                                         .default_tenant = std::nullopt,
                                         .oidc = OidcConfig{"i", "c", std::nullopt, std::nullopt},
                                         .auth = AuthConfig{}};
    ASSERT_TRUE(save_config(config));

    std::string text = read_file(config_file());
    EXPECT_TRUE(text.starts_with("currentContext: missing\ncontexts:\n  B:\n")) << text;
    EXPECT_LT(text.find("\n  B:\n"), text.find("\n  a:\n"));
    EXPECT_LT(text.find("\n  a:\n"), text.find("\n  b:\n"));
    EXPECT_NE(text.find("  a:\n    server: null\n    defaultTenant: null\n    oidc: null\n"
                        "    auth: null\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("      scopes: null\n    auth:\n      token: null\n"
                        "      tokenCommand: null\n"),
              std::string::npos)
        << text;  // B: no clientSecret line, empty auth written with nulls
    EXPECT_EQ(text.find("---"), std::string::npos);

    auto back = load_config_from(config_dir());
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, config);
}

TEST_F(ConfigStore, LongValuesAreWrittenOnOneLine) {
    ZinthCtlConfig config;
    std::string token = "eyJ" + std::string(500, 'k');
    std::string command = "pass show " + std::string(100, 'p') + " --with words in it";
    ContextConfig context;
    context.auth = AuthConfig{token, command};
    config.contexts["a"] = context;
    ASSERT_TRUE(save_config(config));
    std::string text = read_file(config_file());
    EXPECT_NE(text.find("\n      token: " + token + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n      tokenCommand: " + command + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(">"), std::string::npos) << text;
}

TEST_F(ConfigStore, DisplayFormMasksSecretsOnly) {
    ZinthCtlConfig config;
    config.contexts["a"] = ContextConfig{
        .server = "https://a",
        .default_tenant = std::nullopt,
        .oidc = OidcConfig{"i", "c", std::nullopt, "client-s3cr3t"},
        .auth = AuthConfig{"token-s3cr3t", "cat token"},
    };
    config.contexts["b"] = ContextConfig{.server = std::nullopt,
                                         .default_tenant = std::nullopt,
                                         .oidc = OidcConfig{"i", "c", std::nullopt, std::nullopt},
                                         .auth = AuthConfig{}};
    auto display = config_to_yaml(config, Form::Display);
    auto file = config_to_yaml(config, Form::File);
    ASSERT_TRUE(display && file);
    EXPECT_EQ(display->find("s3cr3t"), std::string::npos) << *display;
    std::string masked = *file;
    for (std::string secret : {"client-s3cr3t", "token-s3cr3t"}) {
        masked.replace(masked.find(secret), secret.size(), MASK);
    }
    EXPECT_EQ(*display, masked);
    EXPECT_NE(display->find("cat token"), std::string::npos);
}

TEST_F(ConfigStore, DisplayFormMasksThePasswordOfServerAndIssuerUrls) {
    struct Case {
        std::string url;
        std::string shown;
    };
    const Case cases[] = {
        {"https://user:pa55@host/", "https://user:<redacted>@host/"},
        {"https://:pa55@host", "https://:<redacted>@host"},
        {"https://us:pa:55@x@host/", "https://us:<redacted>@host/"},  // last @ ends it
        {"user:pa55@host", "user:<redacted>@host"},                   // no scheme
        {"https://user@host/", "https://user@host/"},                 // no password
        {"https://host", "https://host"},
        // What would end the authority, inside the password: the last "@" still ends it.
        {"https://user:pa55#x@host/", "https://user:<redacted>@host/"},
        {"https://user:pa55/x?y@host:8443", "https://user:<redacted>@host:8443"},
        {"https://user:pa55%23%40@host", "https://user:<redacted>@host"},
        {"user:pa55://x@host", "user:<redacted>@host"},
        // An "@" in a path or query cannot be told from one in a password.
        {"https://user:pa55@host:8443/p?q=a@b#f", "https://user:<redacted>@b#f"},
        {"https://host:8443/a:b@c", "https://host:<redacted>@c"},
    };
    for (const auto& c : cases) {
        ZinthCtlConfig config;
        config.contexts["a"] = ContextConfig{.server = c.url,
                                             .default_tenant = std::nullopt,
                                             .oidc = OidcConfig{c.url, "c", std::nullopt, {}},
                                             .auth = std::nullopt};
        auto display = config_to_yaml(config, Form::Display);
        auto file = config_to_yaml(config, Form::File);
        ASSERT_TRUE(display && file) << c.url;
        EXPECT_EQ(display->find("pa55"), std::string::npos) << *display;
        EXPECT_NE(display->find("    server: " + c.shown + "\n"), std::string::npos) << *display;
        EXPECT_NE(display->find("      issuer: " + c.shown + "\n"), std::string::npos) << *display;
        EXPECT_NE(file->find("    server: " + c.url + "\n"), std::string::npos) << *file;
        EXPECT_NE(file->find("      issuer: " + c.url + "\n"), std::string::npos) << *file;
        EXPECT_EQ(config.contexts["a"].server, c.url);  // the record itself is untouched
    }
}

TEST_F(ConfigStore, SavedFileIsOwnerOnlyWhateverTheUmask) {
    int status = zinth_test::in_child([&] {
        ::umask(0377);
        return save_config(ZinthCtlConfig{}) ? 0 : 1;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(mode_of(config_dir()), 0700u);
    EXPECT_EQ(mode_of(config_file()), 0600u);
}

TEST_F(ConfigStore, SymbolicLinkIsReplacedByARegularFile) {
    write_file(home() / "elsewhere", "contexts: {}\n");
    fs::create_directories(config_dir());
    fs::create_symlink(home() / "elsewhere", config_file());
    ASSERT_TRUE(save_config(ZinthCtlConfig{}));
    EXPECT_FALSE(fs::is_symlink(config_file()));
    EXPECT_EQ(read_file(home() / "elsewhere"), "contexts: {}\n");
}

TEST_F(ConfigStore, FolderThatIsAFileCannotBeCreated) {
    write_file(config_dir(), "not a folder");
    auto saved = save_config(ZinthCtlConfig{});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ConfigErrorKind::Io);
    EXPECT_TRUE(
        saved.error().text().starts_with("failed to create " + config_dir().string() + ": "))
        << saved.error().text();
}

TEST_F(ConfigStore, FirstRunWritesTheDefaultContextAndANote) {
    ZinthCtlConfig config;
    config.current_context = "stale";
    zinth_test::PieceStream err;
    auto ran = ensure_default_context(config, err);
    ASSERT_TRUE(ran && *ran);
    EXPECT_EQ(err.pieces(), std::vector<std::string>{"Created default context (" +
                                                     std::string(DEFAULT_SERVER_URL) +
                                                     "). Run `zinthctl login` to authenticate.\n"});
    EXPECT_EQ(config.current_context, "default");
    auto loaded = load_config_from(config_dir());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, config);
    EXPECT_EQ(loaded->contexts.at("default"), default_context());

    std::ostringstream again;
    EXPECT_EQ(ensure_default_context(config, again), false);
    EXPECT_EQ(again.str(), "");
}

TEST_F(ConfigStore, FirstRunThatCannotSavePrintsNothing) {
    write_file(config_dir(), "not a folder");
    ZinthCtlConfig config;
    std::ostringstream err;
    auto ran = ensure_default_context(config, err);
    ASSERT_FALSE(ran);
    EXPECT_TRUE(ran.error().text().starts_with("failed to create "));
    EXPECT_EQ(err.str(), "");
}

TEST(DefaultContext, HasTheBuiltInUrls) {
    ContextConfig context = default_context();
    EXPECT_EQ(context.server, std::string(DEFAULT_SERVER_URL));
    EXPECT_TRUE(DEFAULT_SERVER_URL.starts_with("https://"));
    EXPECT_EQ(DEFAULT_SERVER_URL.find('/', 8), std::string_view::npos);
    ASSERT_TRUE(context.oidc);
    EXPECT_TRUE(context.oidc->issuer.starts_with("https://"));
    EXPECT_TRUE(context.oidc->issuer.ends_with("/realms/zinth-prod"));
    EXPECT_EQ(context.oidc->client_id, "zinthctl");
    EXPECT_EQ(context.oidc->scopes, std::nullopt);
    EXPECT_EQ(context.default_tenant, std::nullopt);
    EXPECT_EQ(context.auth, std::nullopt);
}

class AtomicWrite : public zinth_test::TempHome {};

TEST_F(AtomicWrite, CreatesOwnerOnlyFileAndLeavesNoTemporaryFile) {
    fs::path target = home() / "file";
    ASSERT_TRUE(atomic_write(target, "one"));
    ASSERT_TRUE(atomic_write(target, "two"));
    EXPECT_EQ(read_file(target), "two");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(entries(home()), std::vector<std::string>{"file"});
}

TEST_F(AtomicWrite, FailedRenameKeepsTheOldTargetAndRemovesTheTemporaryFile) {
    fs::path target = home() / "occupied";
    write_file(target / "inside", "old");  // a folder that is not empty cannot be replaced
    auto written = atomic_write(target, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ConfigErrorKind::Io);
    EXPECT_TRUE(written.error().text().starts_with("failed to persist temp file to " +
                                                   target.string() + ": "));
    EXPECT_EQ(read_file(target / "inside"), "old");
    EXPECT_EQ(entries(home()), std::vector<std::string>{"occupied"});
}

TEST_F(AtomicWrite, FailedWriteKeepsTheOldTargetAndRemovesTheTemporaryFile) {
    fs::path target = home() / "config";
    write_file(target, "old");
    int status = zinth_test::in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            1, 1
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto written = atomic_write(target, "much longer new content");
        if (written) return 1;
        std::string text = written.error().text();
        bool names_target = text.starts_with("failed to write temp file for " + target.string());
        // The temporary file has no name yet: the source names the folder it is in.
        bool names_temp = text.ends_with(" at path \"" + home().string() + "\"");
        return names_target && names_temp ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries(home()), std::vector<std::string>{"config"});
}

TEST_F(AtomicWrite, MissingFolderFailsToCreateTheTemporaryFile) {
    auto written = atomic_write(home() / "no" / "file", "x");
    ASSERT_FALSE(written);
    std::string text = written.error().text();
    EXPECT_TRUE(
        text.starts_with("failed to create temp file in " + (home() / "no").string() + ": "))
        << text;
    EXPECT_NE(text.find(" at path \""), std::string::npos) << text;
}

// Whether a file could be made in a folder is found out as atomic_write would find it out,
// failing with its error, and leaving nothing behind either way.
TEST_F(AtomicWrite, TheCheckForAFolderFailsAsAWriteInItWould) {
    const uid_t user = ::geteuid() == 0 ? zinth_test::UNPRIVILEGED_USER : ::geteuid();
    ASSERT_EQ(::chmod(home().c_str(), 0711), 0);
    struct Case {
        std::string what;
        fs::path folder;
        std::optional<mode_t> bits;  // of a folder made for the case
        std::string error;           // empty: it passes
    };
    const fs::path open_folder = home() / "open";
    const fs::path closed_folder = home() / "closed";
    const std::vector<Case> cases{
        {"a folder this user can write", open_folder, 0700, ""},
        {"a folder this user cannot write", closed_folder, 0500,
         "failed to create temp file in " + closed_folder.string() +
             ": Permission denied (os error 13) at path \"" + closed_folder.string() + "\""},
        {"no folder", home() / "missing", std::nullopt,
         "failed to create temp file in " + (home() / "missing").string() +
             ": No such file or directory (os error 2) at path \"" + (home() / "missing").string() +
             "\""},
    };
    for (const Case& c : cases) {
        if (c.bits) {
            fs::create_directory(c.folder);
            ASSERT_EQ(::chown(c.folder.c_str(), user, user), 0);
            ASSERT_EQ(::chmod(c.folder.c_str(), *c.bits), 0);
        }
        const int status = zinth_test::as_unprivileged_user([&] {
            auto checked = check_can_write_in(c.folder);
            auto written = atomic_write(c.folder / "file", "x");
            if (c.error.empty()) return checked && written ? 0 : 1;
            if (checked || checked.error().text() != c.error) return 2;
            return !written && written.error().text() == c.error ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << c.what;
        if (c.bits) {
            const std::vector<std::string> left =
                c.error.empty() ? std::vector<std::string>{"file"} : std::vector<std::string>{};
            EXPECT_EQ(entries(c.folder), left) << c.what;
        }
    }
    // The check alone leaves nothing.
    fs::remove(open_folder / "file");
    ASSERT_TRUE(check_can_write_in(open_folder));
    EXPECT_EQ(entries(open_folder), std::vector<std::string>{});
}

class TrustTest : public zinth_test::TempHome {};

TEST_F(TrustTest, FoldersAndFilesOthersCanWriteAreRefusedOrTightened) {
    const fs::path folder = home() / "folder";
    const fs::path file = home() / "file";
    fs::create_directories(folder);
    write_file(file, "x");
    struct Case {
        fs::path path;
        PathKind kind;
        unsigned mode;
        bool refused;
        bool tightened;
        unsigned mode_after;
    };
    for (const Case& c : std::vector<Case>{
             {folder, PathKind::Folder, 0700, false, false, 0700},
             {folder, PathKind::Folder, 0755, false, false, 0755},
             {folder, PathKind::Folder, 0777, false, true, 0700},
             {folder, PathKind::Folder, 0720, false, true, 0700},
             {file, PathKind::File, 0600, false, false, 0600},
             {file, PathKind::File, 0644, false, false, 0644},
             {file, PathKind::File, 0664, true, false, 0664},
             {file, PathKind::File, 0602, true, false, 0602},
         }) {
        ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        auto trusted = check_trusted(c.path, c.kind);
        EXPECT_EQ(!trusted, c.refused) << c.path << " " << std::oct << c.mode;
        if (trusted) {
            EXPECT_EQ(*trusted, c.tightened) << std::oct << c.mode;
        } else {
            EXPECT_EQ(trusted.error().text(), "refusing to use " + c.path.string() +
                                                  ": group or others can write to it; run "
                                                  "`chmod go-w " +
                                                  c.path.string() + "`");
        }
        EXPECT_EQ(mode_of(c.path), c.mode_after) << std::oct << c.mode;
    }
    EXPECT_EQ(check_trusted(home() / "missing", PathKind::File), false);
}

TEST_F(TrustTest, ALinkToAnOpenFolderIsRefusedAndLeftAlone) {
    const fs::path shared = home() / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(shared, home() / "link");
    auto trusted = check_trusted(home() / "link", PathKind::Folder);
    ASSERT_FALSE(trusted);
    EXPECT_EQ(trusted.error().kind, ConfigErrorKind::Config);
    EXPECT_EQ(mode_of(shared), 01777u);
    // Setting a mode never goes through a link either.
    EXPECT_NE(set_folder_mode(home() / "link", 0700), 0);
    EXPECT_EQ(mode_of(shared), 01777u);
}

TEST_F(TrustTest, AnotherUsersFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving a file to another user";
    write_config("contexts: {}\n");
    ASSERT_EQ(::chown(config_file().c_str(), 65534, 65534), 0);
    auto loaded = load_config();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text(), "refusing to use " + config_file().string() +
                                         ": it belongs to another user (uid 65534); remove it, "
                                         "or make it yours with `chown`");
}

TEST_F(TrustTest, LoadingTightensAnOpenFolderOfOursWithANote) {
    write_config("currentContext: a\ncontexts:\n  a: {}\n");
    ASSERT_EQ(::chmod(config_dir().c_str(), 0777), 0);
    zinth_test::PieceStream notes;
    auto loaded = load_config(&notes);
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->current_context, "a");
    EXPECT_EQ(mode_of(config_dir()), 0700u);
    // In one write, which the note of another process sharing standard error cannot split.
    EXPECT_EQ(notes.pieces(),
              std::vector<std::string>{"Note: " + config_dir().string() +
                                       " could be written by group or others; restricted it to "
                                       "0700.\n"});
    // The file itself is refused, not changed.
    ASSERT_EQ(::chmod(config_file().c_str(), 0666), 0);
    auto refused = load_config(&notes);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("refusing to use " + config_file().string()));
    EXPECT_EQ(mode_of(config_file()), 0666u);
}

class FolderLockTest : public zinth_test::TempHome {};

// Whether another process could take the folder's lock right now.
bool free_for_another_process(const fs::path& dir) {
    return zinth_test::in_child([&] {
               int fd = ::open((dir / ".lock").c_str(), O_RDWR);
               return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
           }) == 0;
}

TEST_F(FolderLockTest, HeldFromTheOutermostHolderToItsEndAndSharedByNestedOnes) {
    {
        auto outer = FolderLock::acquire(config_dir());
        ASSERT_TRUE(outer);
        EXPECT_EQ(mode_of(config_dir()), 0700u);
        EXPECT_FALSE(free_for_another_process(config_dir()));
        {
            // A save inside a command's load-change-save shares its hold instead of waiting.
            auto nested = FolderLock::acquire(config_dir());
            ASSERT_TRUE(nested);
            ASSERT_TRUE(save_config(ZinthCtlConfig{}));
        }
        EXPECT_FALSE(free_for_another_process(config_dir()));
    }
    EXPECT_TRUE(free_for_another_process(config_dir()));
}

TEST_F(FolderLockTest, UpdateConfigChangesUnderTheLockAndSavesOnlyOnSuccess) {
    write_config("currentContext: a\ncontexts:\n  a: {}\n");
    const std::string before = read_file(config_file());
    bool held = false;
    auto refused = update_config([&](ZinthCtlConfig& config) -> std::expected<void, ConfigError> {
        held = !free_for_another_process(config_dir());
        config.contexts.clear();
        return std::unexpected(ConfigError::config("no"));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "no");
    EXPECT_TRUE(held);
    EXPECT_EQ(read_file(config_file()), before);

    ASSERT_TRUE(update_config([](ZinthCtlConfig& config) -> std::expected<void, ConfigError> {
        EXPECT_EQ(config.current_context, "a");  // the file as it is on disk
        config.contexts.emplace("b", ContextConfig{});
        config.current_context = "b";
        return {};
    }));
    auto saved = load_config();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->current_context, "b");
    EXPECT_EQ(saved->contexts.size(), 2u);
    EXPECT_TRUE(free_for_another_process(config_dir()));
}

TEST_F(FolderLockTest, WaitingForAnotherProcessEndsAtTheDeadline) {
    fs::create_directories(config_dir());
    int fd = ::open((config_dir() / ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Held by a child: an open file description of another process.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        int own = ::open((config_dir() / ".lock").c_str(), O_RDWR);
        ::flock(own, LOCK_EX);
        ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    zinth_test::PieceStream notices;
    auto lock = FolderLock::acquire(
        config_dir(), {.notices = &notices, .deadline = start + std::chrono::milliseconds(300)});
    const auto waited = std::chrono::steady_clock::now() - start;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(fd);
    ASSERT_FALSE(lock);
    const std::string lock_file = (config_dir() / ".lock").string();
    EXPECT_EQ(lock.error().text(), "timed out waiting for another zinthctl to release " +
                                       lock_file + "; try again once it has finished");
    // Said once, however long the wait, and in one write: two commands waiting on one
    // standard error must not interleave their notices.
    EXPECT_EQ(notices.pieces(), std::vector<std::string>{
                                    "waiting for another zinthctl to release " + lock_file + "\n"});
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(20));
    // Free again: taken at once, and nothing said.
    EXPECT_TRUE(FolderLock::acquire(
        config_dir(), {.notices = &notices, .deadline = std::chrono::steady_clock::now()}));
    EXPECT_EQ(notices.str(), "waiting for another zinthctl to release " + lock_file + "\n");
}

// A lock file that cannot serve as one is refused, never gone around: updates made without
// the lock would be lost to concurrent ones.
TEST_F(FolderLockTest, LockFilesThatCannotServeAreRefusedWithAdvice) {
    const fs::path lock_file = config_dir() / ".lock";
    const fs::path elsewhere = home() / "elsewhere";
    write_file(elsewhere, "");
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"link", [&] { fs::create_symlink(elsewhere, lock_file); },
         "it is a symbolic link; remove it"},
        {"dangling link", [&] { fs::create_symlink(home() / "none", lock_file); },
         "it is a symbolic link; remove it"},
        {"folder", [&] { fs::create_directory(lock_file); }, "it is a folder; remove it"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0); },
         "it is not a regular file; remove it"},
        {"open to others",
         [&] {
             write_file(lock_file, "");
             ASSERT_EQ(::chmod(lock_file.c_str(), 0666), 0);
         },
         "group or others can write to it; run `chmod go-w " + lock_file.string() + "`"},
    };
    for (const Case& c : cases) {
        fs::remove_all(config_dir());
        fs::create_directories(config_dir());
        c.make();
        auto lock = FolderLock::acquire(config_dir());
        ASSERT_FALSE(lock) << c.what;
        EXPECT_EQ(lock.error().text(), "refusing to use " + lock_file.string() + ": " + c.reason)
            << c.what;
        EXPECT_FALSE(update_config([](ZinthCtlConfig&) -> std::expected<void, ConfigError> {
            return {};
        })) << c.what;
        EXPECT_FALSE(fs::exists(config_file())) << c.what;
    }
    EXPECT_EQ(read_file(elsewhere), "");
}

TEST_F(FolderLockTest, AnotherUsersLockFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving a file to another user";
    const fs::path lock_file = config_dir() / ".lock";
    write_file(lock_file, "");
    ASSERT_EQ(::chown(lock_file.c_str(), 65534, 65534), 0);
    auto lock = FolderLock::acquire(config_dir());
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().text(), "refusing to use " + lock_file.string() +
                                       ": it belongs to another user (uid 65534); remove it, or "
                                       "make it yours with `chown`");
}

using zinth_test::as_unprivileged_user;

TEST_F(FolderLockTest, OnlyAFolderNothingCanBeWrittenInGoesWithoutTheLock) {
    fs::create_directories(config_dir());
    ASSERT_EQ(::chmod(home().c_str(), 0711), 0);
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(config_dir().c_str(), user, user), 0);
    ASSERT_EQ(::chmod(config_dir().c_str(), 0500), 0);
    // No lock file and none can be made: nothing can be saved either, so the hold is empty.
    EXPECT_EQ(as_unprivileged_user([&] { return FolderLock::acquire(config_dir()) ? 0 : 1; }), 0);
    EXPECT_FALSE(fs::exists(config_dir() / ".lock"));

    // A lock file that exists but cannot be opened is refused.
    ASSERT_EQ(::chmod(config_dir().c_str(), 0700), 0);
    write_file(config_dir() / ".lock", "");
    ASSERT_EQ(::chown((config_dir() / ".lock").c_str(), user, user), 0);
    ASSERT_EQ(::chmod((config_dir() / ".lock").c_str(), 0), 0);
    EXPECT_EQ(as_unprivileged_user([&] {
                  auto lock = FolderLock::acquire(config_dir());
                  return !lock && lock.error().text().starts_with(
                                      "refusing to use " + (config_dir() / ".lock").string() +
                                      ": Permission denied")
                             ? 0
                             : 1;
              }),
              0);
}

// Without a lock file, in a configuration folder this user cannot write, the hold is empty
// only while nothing can be saved: a credentials folder that can still be written would
// take tokens from several commands at once, each refreshing with the same refresh token.
TEST_F(FolderLockTest, ALockFileThatCannotBeMadeIsRefusedWhileCredentialsCanBeSaved) {
    const uid_t user = ::geteuid() == 0 ? zinth_test::UNPRIVILEGED_USER : ::geteuid();
    const fs::path lock_file = config_dir() / ".lock";
    const std::string refusal = "cannot create the lock file " + lock_file.string() +
                                ": Permission denied (os error 13); saving without it could "
                                "lose updates: make " +
                                config_dir().string() + " writable (`chmod u+w " +
                                config_dir().string() + "`)";
    struct Case {
        std::string what;
        std::optional<mode_t> credentials;  // the credentials folder's bits; none: no folder
        bool refused;
    };
    const std::vector<Case> cases{
        {"no credentials folder", std::nullopt, false},
        {"a credentials folder that cannot be written", 0500, false},
        {"a credentials folder that can be written", 0700, true},
    };
    ASSERT_EQ(::chmod(home().c_str(), 0711), 0);
    for (const Case& c : cases) {
        fs::remove_all(config_dir());
        write_config("currentContext: a\ncontexts:\n  a: {}\n");
        if (c.credentials) {
            write_file(credentials_dir() / "a", "accessToken: old\n");
            ASSERT_EQ(::chown((credentials_dir() / "a").c_str(), user, user), 0);
            ASSERT_EQ(::chown(credentials_dir().c_str(), user, user), 0);
            ASSERT_EQ(::chmod(credentials_dir().c_str(), *c.credentials), 0);
        }
        ASSERT_EQ(::chown(config_file().c_str(), user, user), 0);
        ASSERT_EQ(::chown(config_dir().c_str(), user, user), 0);
        ASSERT_EQ(::chmod(config_dir().c_str(), 0500), 0);
        const int status = as_unprivileged_user([&] {
            auto lock = FolderLock::acquire(config_dir());
            if (lock.has_value() == c.refused) return 1;
            if (c.refused && lock.error().text() != refusal) return 2;
            if (!c.refused) return 0;
            // Every way of writing the credentials folder is refused alike.
            const Credentials fresh{"new", std::nullopt, std::nullopt};
            auto saved = save_credentials("a", fresh);
            if (saved || saved.error().text() != refusal) return 3;
            OidcConfig oidc{"https://id.example", "cli", std::nullopt, std::nullopt};
            auto signed_in = save_credentials_for("a", oidc, fresh);
            if (signed_in || signed_in.error().text() != refusal) return 4;
            auto checked = check_credentials_for("a", oidc);
            if (checked || checked.error().text() != refusal) return 6;
            auto renamed = rename_credentials("a", "b");
            if (renamed || renamed.error().text() != refusal) return 5;
            auto removed = remove_credentials("a");
            if (removed || removed.error().text() != refusal) return 7;
            return 0;
        });
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_FALSE(fs::exists(lock_file)) << c.what;
        if (c.credentials) {
            EXPECT_EQ(entries(credentials_dir()), std::vector<std::string>{"a"}) << c.what;
            EXPECT_EQ(read_file(credentials_dir() / "a"), "accessToken: old\n") << c.what;
        }
        ASSERT_EQ(::chmod(config_dir().c_str(), 0700), 0);
        if (c.credentials) {
            ASSERT_EQ(::chmod(credentials_dir().c_str(), 0700), 0);
        }
    }
}

// A umask that takes the owner's own bits away must not leave a folder nothing can be saved
// in, nor a lock file that cannot be opened again: every folder and file of ours gets exactly
// its bits, and the folders above the configuration folder are made as `mkdir -p` makes them.
TEST_F(FolderLockTest, FoldersAndFilesHaveTheirOwnBitsUnderAnyUmask) {
    const uid_t user = ::geteuid() == 0 ? zinth_test::UNPRIVILEGED_USER : ::geteuid();
    ASSERT_EQ(::chown(home().c_str(), user, user), 0);
    for (mode_t mask : {mode_t{0222}, mode_t{0277}, mode_t{0777}}) {
        const fs::path nested = home() / ("umask" + std::to_string(mask)) / "home";
        const fs::path dir = nested / ".zinthctl";
        const int status = as_unprivileged_user([&] {
            ::umask(mask);
            ::setenv("HOME", nested.c_str(), 1);
            // The first run, then a later one that finds what the first one made.
            for (const char* token : {"first", "second"}) {
                ZinthCtlConfig config;
                config.contexts.emplace("a", ContextConfig{});
                if (!save_config(config)) return 1;
                if (!save_credentials("a", Credentials{token, std::nullopt, std::nullopt}))
                    return 2;
                auto loaded = load_config();
                if (!loaded || loaded->contexts.size() != 1) return 3;
                auto credentials = load_credentials("a");
                if (!credentials || !*credentials || (*credentials)->access_token != token)
                    return 4;
            }
            return 0;
        });
        EXPECT_EQ(status, 0) << std::oct << mask;
        const unsigned parents = (0777u & ~unsigned(mask)) | 0300u;
        EXPECT_EQ(mode_of(nested.parent_path()), parents) << std::oct << mask;
        EXPECT_EQ(mode_of(nested), parents) << std::oct << mask;
        EXPECT_EQ(mode_of(dir), 0700u) << std::oct << mask;
        EXPECT_EQ(mode_of(dir / ".lock"), 0600u) << std::oct << mask;
        EXPECT_EQ(mode_of(dir / "config"), 0600u) << std::oct << mask;
        EXPECT_EQ(mode_of(dir / "credentials"), 0700u) << std::oct << mask;
        EXPECT_EQ(mode_of(dir / "credentials" / "a"), 0600u) << std::oct << mask;
    }
}

TEST_F(FolderLockTest, AnExistingFolderKeepsItsBits) {
    fs::create_directories(config_dir());
    ::chmod(config_dir().c_str(), 0750);
    ASSERT_TRUE(FolderLock::acquire(config_dir()));
    EXPECT_EQ(mode_of(config_dir()), 0750u);
}

TEST_F(FolderLockTest, TemporaryFileNamesOfOurs) {
    for (std::string_view name : {".tmpAbC123", ".tmp000000", ".tmpzzzzzz"})
        EXPECT_TRUE(files::is_temp_file_name(name)) << name;
    for (std::string_view name :
         {".tmpAbC12", ".tmpAbC1234", ".tmp-bC123", "xtmpAbC123", ".tmp", "config", ".lock"})
        EXPECT_FALSE(files::is_temp_file_name(name)) << name;
    // What we create is what the stale-file sweep recognises, and names differ.
    std::string first = files::new_temp_file_name();
    EXPECT_TRUE(files::is_temp_file_name(first)) << first;
    bool differs = false;
    for (int i = 0; i < 8 && !differs; ++i) differs = files::new_temp_file_name() != first;
    EXPECT_TRUE(differs) << first;
}

}  // namespace
