// The whole messages that reading the configuration, a credentials file and the older
// credentials file give: the kind of a wrong value and what was expected, with its line and
// column, never the value itself.
#include <gtest/gtest.h>

#include "support.hpp"
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zinthctl_config;

// Whole messages are compared, so a value that leaked into one would fail the test without a
// separate search for it.
struct Case {
    std::string text;
    std::string message;  // after "failed to parse <path>: "
};

class RecordMessages : public zinth_test::TempHome {
  protected:
    // This path is also the one that credentials_dir() names: the older format is a regular file
    // here, the current one a folder.
    fs::path legacy() const { return config_dir() / "credentials"; }
};

// Scopes are checked as a whole and then one by one: a text in place of the list is reported at
// column 44, a nested list inside it at column 48. Null is refused for the issuer and for a single
// scope, although an optional field takes it as absent.
TEST_F(RecordMessages, Configuration) {
    const Case cases[] = {
        {"- a\n",
         "invalid type: sequence, expected a map with `currentContext` and `contexts` at line 1 "
         "column 1"},
        {"'s3cr3t'\n",
         "invalid type: string, expected a map with `currentContext` and `contexts` at line 1 "
         "column 1"},
        {"currentContext: {a: s3cr3t}\n",
         "invalid type: map, expected a string at line 1 column 17"},
        {"contexts: s3cr3t\n",
         "invalid type: string, expected a map of contexts at line 1 column 11"},
        {"contexts: [s3cr3t]\n",
         "invalid type: sequence, expected a map of contexts at line 1 column 11"},
        {"contexts:\n  a: s3cr3t\n",
         "invalid type: string, expected a map of context settings at line 2 column 6"},
        {"contexts:\n  a:\n    server: [s3cr3t]\n",
         "invalid type: sequence, expected a string at line 3 column 13"},
        {"contexts:\n  a:\n    defaultTenant: {t: s3cr3t}\n",
         "invalid type: map, expected a string at line 3 column 20"},
        {"contexts:\n  a:\n    oidc: s3cr3t\n",
         "invalid type: string, expected a map of OIDC settings at line 3 column 11"},
        {"contexts:\n  a:\n    auth: [s3cr3t]\n",
         "invalid type: sequence, expected a map of token settings at line 3 column 11"},
        {"contexts:\n  a:\n    oidc: {}\n", "missing field `issuer` at line 3 column 11"},
        {"contexts:\n  a:\n    oidc:\n      issuer: i\n",
         "missing field `clientId` at line 4 column 7"},
        {"contexts:\n  a:\n    oidc:\n      issuer: ~\n      clientId: c\n",
         "invalid type: null, expected a string at line 4 column 15"},
        {"contexts:\n  a:\n    oidc: {issuer: i, clientId: c, scopes: s3cr3t}\n",
         "invalid type: string, expected a sequence of strings at line 3 column 44"},
        {"contexts:\n  a:\n    oidc: {issuer: i, clientId: c, scopes: [a, [s3cr3t]]}\n",
         "invalid type: sequence, expected a string at line 3 column 48"},
        {"contexts:\n  a:\n    oidc: {issuer: i, clientId: c, scopes: [a, NULL]}\n",
         "invalid type: null, expected a string at line 3 column 48"},
        {"contexts:\n  a:\n    oidc: {issuer: i, clientId: c, clientSecret: [s3cr3t]}\n",
         "invalid type: sequence, expected a string at line 3 column 50"},
        {"contexts:\n  a:\n    auth:\n      token: {s3cr3t: x}\n",
         "invalid type: map, expected a string at line 4 column 14"},
        {"contexts:\n  a:\n    auth:\n      tokenCommand: [s3cr3t]\n",
         "invalid type: sequence, expected a string at line 4 column 21"},
    };
    for (const auto& c : cases) {
        write_config(c.text);
        auto config = load_config_from(config_dir());
        ASSERT_FALSE(config) << c.text;
        // The loader is given the folder, but its message names the configuration file inside it.
        EXPECT_EQ(config.error().text(),
                  "failed to parse " + config_file().string() + ": " + c.message);
    }
}

TEST_F(RecordMessages, CredentialsFile) {
    fs::path file = credentials_dir() / "a";
    // An empty file holds no value whose place could be given, so its message has no line or
    // column, while "~" is a null with a position. Both are errors here, whereas the older file
    // may be empty or null and then simply has no contexts.
    const Case cases[] = {
        {"", "unexpected end of input"},
        {"~\n", "invalid type: null, expected a map of credentials at line 1 column 1"},
        {"[s3cr3t]\n", "invalid type: sequence, expected a map of credentials at line 1 column 1"},
        {"refreshToken: s3cr3t\n", "missing field `accessToken` at line 1 column 1"},
        {"accessToken: Null\n", "invalid type: null, expected a string at line 1 column 14"},
        {"accessToken: t\nrefreshToken: [s3cr3t]\n",
         "invalid type: sequence, expected a string at line 2 column 15"},
        {"accessToken: t\nexpiresAt: {s3cr3t: 1}\n",
         "invalid type: map, expected a string at line 2 column 12"},
    };
    for (const auto& c : cases) {
        write_file(file, c.text);
        auto loaded = load_credentials("a");
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_EQ(loaded.error().text(), "failed to parse " + file.string() + ": " + c.message);
    }
}

TEST_F(RecordMessages, OlderCredentialsFile) {
    const Case cases[] = {
        {"[s3cr3t]\n", "invalid type: sequence, expected a map with `contexts` at line 1 column 1"},
        {"contexts: s3cr3t\n",
         "invalid type: string, expected a map of contexts at line 1 column 11"},
        {"contexts:\n  a: ~\n",
         "invalid type: null, expected a map of credentials at line 2 column 6"},
        {"contexts:\n  a: s3cr3t\n",
         "invalid type: string, expected a map of credentials at line 2 column 6"},
        {"contexts:\n  a: {}\n", "missing field `accessToken` at line 2 column 6"},
        {"contexts:\n  a:\n    accessToken: [s3cr3t]\n",
         "invalid type: sequence, expected a string at line 3 column 18"},
    };
    for (const auto& c : cases) {
        write_file(legacy(), c.text);
        auto migrated = migrate_credentials_if_needed(config_dir());
        ASSERT_FALSE(migrated) << c.text;
        EXPECT_EQ(migrated.error().text(),
                  "failed to parse legacy credentials " + legacy().string() + ": " + c.message);
        // A refused file stays where it was, so the test has to clear it away itself.
        fs::remove(legacy());
    }
}

// Null in any of its plain spellings is nothing: an empty map where a map of contexts or of
// context settings is expected, an absent value where a value is optional.
TEST_F(RecordMessages, NullSpellingsReadAsNothing) {
    // The empty text leaves nothing after the colon, which YAML also reads as null. The last
    // spelling shows that the case of the letters does not matter.
    for (std::string null : {"", "~", "null", "Null", "NULL", "nULl"}) {
        // One document covers three depths: a is null as a whole, b has settings that are each
        // null, and c has maps whose optional fields are null.
        write_config("currentContext: " + null + "\ncontexts:\n  a: " + null +
                     "\n  b:\n    server: " + null + "\n    oidc: " + null + "\n    auth: " + null +
                     "\n  c:\n    oidc:\n" +
                     "      issuer: i\n      clientId: c\n      scopes: " + null +
                     "\n      clientSecret: " + null + "\n    auth:\n      token: " + null + "\n");
        auto config = load_config_from(config_dir());
        ASSERT_TRUE(config) << null << ": " << config.error().text();
        EXPECT_EQ(config->current_context, std::nullopt) << null;
        ContextConfig c;
        c.oidc = OidcConfig{"i", "c", std::nullopt, std::nullopt};
        // In c the auth map is there and only its token is null, which gives a present but empty
        // AuthConfig. In b auth itself is null and stays absent, so the two results differ.
        c.auth = AuthConfig{};
        // A null context is kept under its name with default settings, not dropped, so a and b are
        // both expected in the map.
        std::map<std::string, ContextConfig> expected{{"a", {}}, {"b", {}}, {"c", c}};
        EXPECT_EQ(config->contexts, expected) << null;

        write_config("contexts: " + null + "\n");
        auto empty = load_config_from(config_dir());
        ASSERT_TRUE(empty) << null;
        EXPECT_TRUE(empty->contexts.empty()) << null;
    }
    // Quoted, the same words are texts.
    write_config("currentContext: 'null'\ncontexts:\n  a:\n    server: \"~\"\n");
    auto quoted = load_config_from(config_dir());
    ASSERT_TRUE(quoted) << quoted.error().text();
    // The file has no context of this name and still loads, so reading does not require the
    // current context to exist.
    EXPECT_EQ(quoted->current_context, "null");
    EXPECT_EQ(quoted->contexts.at("a").server, "~");
}

}  // namespace
