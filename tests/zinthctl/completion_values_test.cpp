// The local value completers and how completion finds its context and tenant: from the raw
// argument list, the environment and the configuration file, which it never writes.
#include <gtest/gtest.h>

#include "zinthctl/completion/value_completers.hpp"
#include "zinthctl/support.hpp"
#include "zinthctl_config/support.hpp"

namespace zinthctl::completion {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

using zinthctl_test::values_of;

// One raw argument list and the value expected from it. No value (nullopt) is kept apart from a
// value that is present but empty, as in --tenant= with nothing after it.
struct ExtractCase {
    V args;
    std::optional<std::string> tenant;
};

// The search runs from left to right and stops at the first word that is exactly the long or short
// form, or the long form followed by "=". Attached short values such as -ta and -t=a, and
// abbreviations such as --ten, are not forms. The word after a form is its value even when it
// looks like an option, so "--tenant --output" yields "--output".
TEST(ExtractArg, FirstMatchingFormDecides) {
    // The bytes 0xFF and 0xFE never occur in UTF-8.
    const std::string bad = "\xff\xfe";
    // The last two cases differ in where the bad bytes stand. In "--tenant=" plus bad bytes the
    // whole word is unreadable, matches nothing, and the search goes on to -t a. In "-t" followed
    // by bad bytes the form has matched and decides, so the result is no value and the later
    // --tenant=b is not consulted.
    const std::vector<ExtractCase> cases{
        {{"zinthctl", "--", "zinthctl", "-t", "a"}, "a"},
        {{"zinthctl", "--", "zinthctl", "--tenant=a"}, "a"},
        {{"zinthctl", "--", "zinthctl", "--tenant", "a"}, "a"},
        {{"zinthctl", "--", "zinthctl", "-ta"}, std::nullopt},
        {{"zinthctl", "--", "zinthctl", "-t=a"}, std::nullopt},
        {{"zinthctl", "--", "zinthctl", "--ten", "a"}, std::nullopt},
        {{"zinthctl", "--", "zinthctl", "get", "--tenant"}, std::nullopt},
        {{"zinthctl", "--", "zinthctl", "--tenant", "a", "--tenant=b"}, "a"},
        {{"zinthctl", "--", "zinthctl", "--tenant=b", "--tenant", "a"}, "b"},
        {{"zinthctl", "--", "zinthctl", "--tenant="}, ""},
        {{"zinthctl", "--", "zinthctl", "--tenant", "--output"}, "--output"},
        // Bytes that are not UTF-8 match no form and leave the other flags found.
        {{"zinthctl", "--", "zinthctl", bad, "-t", "a"}, "a"},
        {{"zinthctl", "--", "zinthctl", "--tenant=" + bad, "-t", "a"}, "a"},
        {{"zinthctl", "--", "zinthctl", "-t", bad, "--tenant=b"}, std::nullopt},
    };
    for (const ExtractCase& c : cases) {
        EXPECT_EQ(extract_arg(c.args, "--tenant", "-t"), c.tenant)
            << testing::PrintToString(c.args);
    }
    // No short form for the context.
    const V context{"zinthctl", "--", "zinthctl", "-t", "x", "--context", "prod"};
    // Without a short form in the call, -t x is passed over like any other words and the search
    // reaches --context.
    EXPECT_EQ(extract_arg(context, "--context"), "prod");
}

TEST(ConfigKeys, PrefixInTableOrder) {
    // The issuer comes before the client id and the scopes before the client secret, which is the
    // table's order and not the alphabet's.
    EXPECT_EQ(values_of(complete_config_keys("oidc.")),
              (V{"oidc.issuer", "oidc.client-id", "oidc.scopes", "oidc.client-secret"}));
    // A complete key is still a prefix of itself and of longer keys, so both stay on offer.
    EXPECT_EQ(values_of(complete_config_keys("auth.token")),
              (V{"auth.token", "auth.token-command"}));
    EXPECT_EQ(complete_config_keys("").size(), 8u);
    // The comparison is case-sensitive: no key begins with a capital S.
    EXPECT_EQ(values_of(complete_config_keys("Server")), V{});
    EXPECT_EQ(values_of(complete_config_keys("\xff")), V{});
}

// Holds three contexts: a is current, b and B differ only in case, and B has no default tenant.
// Each server address ends in its context's name, which shows whose settings were picked.
const std::string TWO_CONTEXTS = R"(contexts:
  b:
    server: http://127.0.0.1:9/b
    defaultTenant: tb
  B:
    server: http://127.0.0.1:9/B
  a:
    server: http://127.0.0.1:9/a
    defaultTenant: ta
currentContext: a
)";

// Gives each test a temporary home and builds the line contexts that the resolvers take. The
// environment is a fixed map, so variables set in the process running the tests play no part.
class CompletionConfig : public zinth_test::TempHome {
  protected:
    // A line context over `args` with `variables` as the whole environment.
    LineContext line(const V& args,
                     std::map<std::string, std::string, std::less<>> variables = {}) {
        // Kept in members so that both outlive this call. The next call replaces them, so a
        // returned context should be used up before another is asked for, as the tests do within
        // one statement.
        args_ = args;
        env_ = fixed_environment(std::move(variables));
        return LineContext{args_, env_, home()};
    }

    V args_;
    Environment env_;
};

TEST_F(CompletionConfig, ContextNamesInByteOrderWithoutResolvingAContext) {
    write_config("contexts:\n  b: {}\n  B: {}\n  a: {}\n  ab: {}\n");  // none current
    // Byte order puts capitals first: B is 0x42 and a is 0x61. The names are listed although the
    // file has no current context.
    EXPECT_EQ(values_of(complete_context_names("")), (V{"B", "a", "ab", "b"}));
    EXPECT_EQ(values_of(complete_context_names("a")), (V{"a", "ab"}));
    EXPECT_EQ(values_of(complete_context_names("\xff")), V{});
}

TEST_F(CompletionConfig, NoConfigurationOffersNoContextAndCreatesNothing) {
    EXPECT_EQ(values_of(complete_context_names("")), V{});
    EXPECT_FALSE(resolve_context(line({"zinthctl"})));
    EXPECT_EQ(default_tenant(line({"zinthctl"})), std::nullopt);
    // Configuration keys come from a fixed table, so they are offered even when there is no file.
    EXPECT_EQ(values_of(complete_config_keys("s")), V{"server"});
    // Comes last so that it covers all the lookups above: none of them may leave a configuration
    // folder behind.
    EXPECT_FALSE(fs::exists(config_dir()));
}

TEST_F(CompletionConfig, BrokenConfigurationOffersNothing) {
    // The unclosed bracket makes the YAML unparsable. Completion turns that into an empty list or
    // no context.
    write_config("contexts: [\n");
    EXPECT_EQ(values_of(complete_context_names("")), V{});
    EXPECT_FALSE(resolve_context(line({"zinthctl"})));
}

TEST_F(CompletionConfig, ContextFromTheLineThenEnvironmentThenConfiguration) {
    write_config(TWO_CONTEXTS);
    EXPECT_EQ(resolve_context(line({"zinthctl", "--", "zinthctl", "--context=b"}))->name, "b");
    EXPECT_EQ(resolve_context(line({"zinthctl", "--", "zinthctl", "--context", "B"}))->name, "B");
    EXPECT_EQ(resolve_context(line({"zinthctl"}, {{"ZINTHCTL_CONTEXT", "b"}}))->name, "b");
    // The line wins over the variable. The list has no "--" here, so the search does not depend on
    // the separator.
    EXPECT_EQ(
        resolve_context(line({"zinthctl", "--context", "B"}, {{"ZINTHCTL_CONTEXT", "b"}}))->name,
        "B");
    EXPECT_EQ(resolve_context(line({"zinthctl"}))->name, "a");
    EXPECT_EQ(resolve_context(line({"zinthctl"}))->settings.server, "http://127.0.0.1:9/a");
    // A name that names no context, the empty name included, resolves nothing.
    EXPECT_FALSE(resolve_context(line({"zinthctl", "--context=nosuch"})));
    // A name given explicitly does not fall back to the current context a, whose values would
    // belong to another server.
    EXPECT_FALSE(resolve_context(line({"zinthctl", "--context="})));
    // An empty variable counts as set, unlike one that is not UTF-8, so it too blocks the fallback
    // to a.
    EXPECT_FALSE(resolve_context(line({"zinthctl"}, {{"ZINTHCTL_CONTEXT", ""}})));
    // A variable that is not UTF-8 counts as unset.
    EXPECT_EQ(resolve_context(line({"zinthctl"}, {{"ZINTHCTL_CONTEXT", "\xff"}}))->name, "a");
}

// Each source is asked only when the one before it gives no value. An empty string is a value and
// ends the search, and the tenant is not checked against any list.
TEST_F(CompletionConfig, TenantFromTheLineThenEnvironmentThenDefaultTenant) {
    write_config(TWO_CONTEXTS);
    EXPECT_EQ(default_tenant(line({"zinthctl", "-t", "x"}, {{"ZINTHCTL_TENANT", "e"}})), "x");
    EXPECT_EQ(default_tenant(line({"zinthctl", "--tenant="}, {{"ZINTHCTL_TENANT", "e"}})), "");
    EXPECT_EQ(default_tenant(line({"zinthctl", "-tx"}, {{"ZINTHCTL_TENANT", "e"}})), "e");
    // A trailing --tenant has no value, so the line gives nothing and the variable decides. Its
    // empty text is returned in place of the default tenant ta.
    EXPECT_EQ(default_tenant(line({"zinthctl", "--tenant"}, {{"ZINTHCTL_TENANT", ""}})), "");
    // Neither source counts: -t=x is not a recognised form and the variable is not UTF-8. That
    // leaves the default tenant of the current context.
    EXPECT_EQ(default_tenant(line({"zinthctl", "-t=x"}, {{"ZINTHCTL_TENANT", "\xff"}})), "ta");
    EXPECT_EQ(default_tenant(line({"zinthctl"})), "ta");
    // The default tenant belongs to the context chosen on the line, not to the current one.
    EXPECT_EQ(default_tenant(line({"zinthctl", "--context", "b"})), "tb");
    // A context without a default tenant: no tenant at all.
    EXPECT_EQ(default_tenant(line({"zinthctl", "--context", "B"})), std::nullopt);
}

// A candidate replaces the whole word, so it repeats the folder part as typed. Folders end in a
// slash, which lets the next completion carry on inside them.
TEST_F(CompletionConfig, FilePathsContinueTheWord) {
    write_file(home() / "work" / "manifest.yaml", "");
    write_file(home() / "work" / "more.json", "");
    write_file(home() / "work" / ".hidden", "");
    write_file(home() / "work" / "models" / "m.yaml", "");
    const fs::path base = home();
    EXPECT_EQ(values_of(complete_paths("work/m", base, false)),
              (V{"work/manifest.yaml", "work/models/", "work/more.json"}));
    // Names with a leading dot are left out until the last part of the word itself begins with a
    // dot, as in the next check.
    EXPECT_EQ(values_of(complete_paths("work/", base, false)),
              (V{"work/manifest.yaml", "work/models/", "work/more.json"}));
    EXPECT_EQ(values_of(complete_paths("work/.h", base, false)), V{"work/.hidden"});
    EXPECT_EQ(values_of(complete_paths("work/models/", base, false)), V{"work/models/m.yaml"});
    // An absolute word is looked up as it stands; the base "/" has no bearing on it.
    EXPECT_EQ(values_of(complete_paths((home() / "work" / "ma").string(), "/", false)),
              V{(home() / "work" / "manifest.yaml").string()});
    // The lookup goes to the home folder, but the candidates keep the typed "~", so that they
    // still continue the word.
    EXPECT_EQ(values_of(complete_paths("~/work/mo", "/", false)),
              (V{"~/work/models/", "~/work/more.json"}));
    EXPECT_EQ(values_of(complete_paths("nosuch/", base, false)), V{});
    // Standard input as "-" only for the empty word, and only where the option reads it.
    EXPECT_EQ(complete_paths("", base / "work" / "models", true),
              (Candidates{{"-", "stdio"}, {"m.yaml", ""}}));
    EXPECT_EQ(values_of(complete_paths("", base / "work" / "models", false)), V{"m.yaml"});
    // Reading standard input is allowed here, yet the word is no longer empty and "-" is not
    // offered.
    EXPECT_EQ(values_of(complete_paths("m", base / "work" / "models", true)), V{"m.yaml"});
}

}  // namespace
}  // namespace zinthctl::completion
