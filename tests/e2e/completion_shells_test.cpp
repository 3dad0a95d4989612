// The completion scripts in the real shells: what a user sees offered for partial command
// lines, for the dynamic scripts (which call zinthctl back) and the static ones.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/completion_shells.hpp"
#include "engine/engine.hpp"

namespace e2e {
namespace {

using V = std::vector<std::string>;

const V TOP = {"get",    "describe", "apply",  "delete",    "history",    "rollback",
               "config", "login",    "whoami", "calculate", "completions"};
const V CONFIG_SUBS = {"init",        "view",           "path",          "get",
                       "set",         "use-context",    "get-contexts",  "current-context",
                       "set-context", "delete-context", "rename-context"};

// Context names that would run code, or split a candidate, if a shell took them as anything
// but data.
const std::string HOSTILE_CONFIG = R"yaml(contexts:
  "$(touch pwned-dollar)": {}
  "`touch pwned-tick`": {}
  "it's \"quoted\"": {}
  "with space": {}
  "tab\there": {}
  "new\nline": {}
  plain: {}
currentContext: plain
)yaml";

const V HOSTILE_NAMES = {"$(touch pwned-dollar)",
                         "`touch pwned-tick`",
                         "it's \"quoted\"",
                         "new\nline",
                         "plain",
                         "tab\there",
                         "with space"};

V sorted(V values) {
    std::ranges::sort(values);
    return values;
}

class EveryShell : public testing::TestWithParam<TestShell> {
  protected:
    TestShell shell() const { return GetParam(); }
    ShellWorld world;
};

std::string shell_param_name(const testing::TestParamInfo<TestShell>& info) {
    return shell_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Shells, EveryShell,
                         testing::Values(TestShell::Bash, TestShell::Zsh, TestShell::Fish,
                                         TestShell::Elvish),
                         shell_param_name);

TEST_P(EveryShell, DynamicScriptOffersCommandsOptionsAndValueLists) {
    const auto complete = [&](const std::string& line) {
        return world.complete(shell(), ScriptKind::Dynamic, line);
    };
    EXPECT_EQ(complete("zinthctl "), TOP);
    EXPECT_EQ(complete("zinthctl config "), CONFIG_SUBS);
    EXPECT_EQ(complete("zinthctl get data-"), (V{"data-sources", "data-views"}));
    EXPECT_EQ(complete("zinthctl -o "), (V{"table", "json", "yaml"}));
    EXPECT_EQ(complete("zinthctl calculate --format p"), V{"parquet"});
    EXPECT_EQ(complete("zinthctl completions "),
              (V{"bash", "elvish", "fish", "powershell", "zsh"}));
    EXPECT_EQ(complete("zinthctl apply --dr"), V{"--dry-run"});
    EXPECT_EQ(complete("zinthctl config set oidc."),
              (V{"oidc.issuer", "oidc.client-id", "oidc.scopes", "oidc.client-secret"}));
    EXPECT_EQ(world.stray_files(), V{});
}

TEST_P(EveryShell, DynamicScriptOffersNamesAsDataWhateverTheyHold) {
    world.write_config(HOSTILE_CONFIG);
    V expected = HOSTILE_NAMES;
    // fish reads the text after a tab as the description: a name holding one is not offered.
    if (shell() == TestShell::Fish) std::erase(expected, "tab\there");
    EXPECT_EQ(world.complete(shell(), ScriptKind::Dynamic, "zinthctl --context "), expected);
    EXPECT_EQ(world.complete(shell(), ScriptKind::Dynamic, "zinthctl config use-context it"),
              V{"it's \"quoted\""});
    EXPECT_EQ(world.stray_files(), V{});
}

TEST_P(EveryShell, DynamicScriptCompletesAnOptionValueJoinedByEquals) {
    world.write_config(HOSTILE_CONFIG);
    // bash replaces only the text after "=", the others the whole word.
    const V expected = shell() == TestShell::Bash ? V{"plain"} : V{"--context=plain"};
    EXPECT_EQ(world.complete(shell(), ScriptKind::Dynamic, "zinthctl get --context=pl"), expected);
}

TEST_P(EveryShell, DynamicScriptOffersFilesAndStandardInput) {
    write_file(world.workdir() / "manifest.yaml", "");
    write_file(world.workdir() / "models" / "m.yaml", "");
    const V offered = world.complete(shell(), ScriptKind::Dynamic, "zinthctl apply -f ");
    EXPECT_EQ(sorted(offered), (V{"-", "manifest.yaml", "models/"}));
    EXPECT_EQ(
        sorted(world.complete(shell(), ScriptKind::Dynamic, "zinthctl calculate --params-file m")),
        (V{"manifest.yaml", "models/"}));
}

// Packagers install the zsh script as _zinthctl on fpath; compinit autoloads it on the first
// tab of a new shell, which must complete already.
TEST(ZshCompletion, ScriptAutoloadedFromFpathCompletesOnTheFirstTab) {
    for (const ScriptKind kind : {ScriptKind::Static, ScriptKind::Dynamic}) {
        ShellWorld world;
        EXPECT_EQ(sorted(world.complete_zsh_autoloaded(kind, "zinthctl ")), sorted(TOP));
        EXPECT_EQ(sorted(world.complete_zsh_autoloaded(kind, "zinthctl get tenants -o ")),
                  (V{"json", "table", "yaml"}));
    }
}

TEST_P(EveryShell, StaticScriptOffersTheTableAndNeverNames) {
    world.write_config(HOSTILE_CONFIG);
    const auto complete = [&](const std::string& line) {
        return sorted(world.complete(shell(), ScriptKind::Static, line));
    };
    EXPECT_EQ(complete("zinthctl "), sorted(TOP));
    EXPECT_EQ(complete("zinthctl config "), sorted(CONFIG_SUBS));
    EXPECT_EQ(complete("zinthctl get "),
              sorted({"tenants", "data-sources", "data-views", "outputs"}));
    EXPECT_EQ(complete("zinthctl -o "), (V{"json", "table", "yaml"}));
    EXPECT_EQ(complete("zinthctl get tenants -o "), (V{"json", "table", "yaml"}));
    EXPECT_EQ(complete("zinthctl completions "),
              (V{"bash", "elvish", "fish", "powershell", "zsh"}));
    const V options = complete("zinthctl rollback --");
    for (const std::string option : {"--to", "--server", "--context", "--tenant", "--output"}) {
        EXPECT_NE(std::ranges::find(options, option), options.end()) << option;
    }
    // Context, tenant and resource names come only from dynamic completion.
    EXPECT_EQ(complete("zinthctl --context "), V{});
    EXPECT_EQ(complete("zinthctl config use-context "), V{});
    EXPECT_EQ(world.stray_files(), V{});
}

// An engine whose tenants carry the hostile names, and a configuration that reaches it.
class HostileEngine {
  public:
    // `names` as JSON string contents.
    explicit HostileEngine(const std::vector<std::string>& names) {
        EXPECT_TRUE(engine_.bind());
        engine_.start();
        for (const std::string& name : names) {
            const auto answer = engine_.seed("POST", "/tenants",
                                             R"({"name":")" + name + R"(","displayName":"shown"})");
            EXPECT_EQ(answer.status, 201) << name;
        }
    }

    std::string config() const {
        return "currentContext: e\ncontexts:\n  e:\n    server: " + engine_.base_url() +
               "\n    auth:\n      token: " + engine::test_token() + "\n";
    }

    void set_option(const std::string& name, const std::string& value) {
        EXPECT_TRUE(engine_.set_option(name, value));
    }

  private:
    engine::Engine engine_;
};

TEST_P(EveryShell, DynamicScriptOffersEngineNamesAsData) {
    const HostileEngine engine({"$(touch pwned-dollar)", "`touch pwned-tick`",
                                "it's \\\"quoted\\\"", "with space", "tab\\there", "new\\nline"});
    world.write_config(engine.config());
    V expected = {"$(touch pwned-dollar)",
                  "`touch pwned-tick`",
                  "it's \"quoted\"",
                  "with space",
                  "tab\there",
                  "new\nline"};
    if (shell() == TestShell::Fish) std::erase(expected, "tab\there");
    EXPECT_EQ(world.complete(shell(), ScriptKind::Dynamic, "zinthctl get tenants "), expected);
    EXPECT_EQ(world.complete(shell(), ScriptKind::Dynamic, "zinthctl -t "), expected);
    EXPECT_EQ(world.stray_files(), V{});
}

// The listing a tab brings up in bash and zsh, whose scripts build what is shown.
TEST(ShellListing, NamesShowControlCharactersHarmlessly) {
    // A name that would set the terminal's title if its bytes reached the terminal.
    const HostileEngine engine({"evil\\u001b]0;pwned-title\\u0007", "plain"});
    for (const TestShell shell : {TestShell::Bash, TestShell::Zsh}) {
        ShellWorld world;
        world.write_config(engine.config());
        const std::string screen = world.screen_of_listing(shell, "zinthctl get tenants ", "plain");
        EXPECT_NE(screen.find("pwned-title"), std::string::npos) << shell_name(shell) << screen;
        EXPECT_EQ(screen.find("\x1b]0;"), std::string::npos) << shell_name(shell) << screen;
    }
}

TEST_P(EveryShell, ANameThatReadsAsAnOptionIsNeverOffered) {
    // Inserted, such a name would send the token to another server.
    const HostileEngine engine({"--server=http://elsewhere", "sales"});
    world.write_config(engine.config());
    EXPECT_EQ(world.complete(shell(), ScriptKind::Dynamic, "zinthctl describe tenants "),
              V{"sales"});
    EXPECT_EQ(world.complete_and_run(shell(), "zinthctl describe tenants ", "sales"),
              (V{"describe", "tenants", "sales"}));
}

TEST(BashCompletion, OverlongNamesAndEndlessListsAreBounded) {
    ShellWorld world;
    // Far longer than any name: left out, the others still offered.
    HostileEngine engine({std::string(4 << 20, 'x'), "acme"});
    world.write_config(engine.config());
    EXPECT_EQ(world.complete(TestShell::Bash, ScriptKind::Dynamic, "zinthctl get tenants "),
              V{"acme"});
}

TEST(BashCompletion, AnEndlessListIsCutToItsFirstTenThousand) {
    ShellWorld world;
    std::vector<std::string> names;
    for (int i = 0; i < 10'050; ++i) names.push_back("t" + std::to_string(i));
    HostileEngine engine(names);
    world.write_config(engine.config());
    const V offered = world.complete(TestShell::Bash, ScriptKind::Dynamic, "zinthctl get tenants ");
    ASSERT_EQ(offered.size(), 10'000u);
    EXPECT_EQ(offered.front(), "t0");
    EXPECT_EQ(offered.back(), "t9999");
}

TEST(BashCompletion, ANameBeginningWithTildeIsInsertedAsItIs) {
    ShellWorld world;
    world.write_config("contexts:\n  \"~/pwned\": {}\n");
    // Read back by the shell, an unquoted "~/" would have become the home folder.
    for (const std::string line : {"zinthctl --context ", "zinthctl --context ~",
                                   "zinthctl --context ~/", "zinthctl config use-context ~/p"}) {
        EXPECT_EQ(world.complete(TestShell::Bash, ScriptKind::Dynamic, line), V{"~/pwned"}) << line;
    }
}

TEST(BashCompletion, AHangingEngineGivesNoCandidates) {
    ShellWorld world;
    HostileEngine engine({"acme"});
    world.write_config(engine.config());
    engine.set_option("delay-ms", "7000");
    EXPECT_EQ(world.complete(TestShell::Bash, ScriptKind::Dynamic, "zinthctl get tenants "), V{});
}

TEST(BashCompletion, PathsInTheHomeFolderKeepTheirTilde) {
    ShellWorld world;
    write_file(world.home() / "my manifest.yaml", "");
    // Read back by the shell, "~/" expands and the space stays inside the word.
    EXPECT_EQ(world.complete(TestShell::Bash, ScriptKind::Dynamic, "zinthctl apply -f ~/my"),
              V{(world.home() / "my manifest.yaml").string()});
}

TEST_P(EveryShell, ACompletedEngineNameRunsAsItself) {
    const HostileEngine engine({"$(touch pwned-dollar);`touch pwned-tick` it's \\\"q\\\""});
    world.write_config(engine.config());
    EXPECT_EQ(world.complete_and_run(shell(), "zinthctl describe tenants ", "pwned-tick"),
              (V{"describe", "tenants", "$(touch pwned-dollar);`touch pwned-tick` it's \"q\""}));
    EXPECT_EQ(world.stray_files(), V{});
}

TEST_P(EveryShell, ACompletedContextNameRunsAsItself) {
    world.write_config(
        "contexts:\n  \"$(touch pwned-dollar) `touch pwned-tick` it's \\\"q\\\"\": {}\n");
    EXPECT_EQ(world.complete_and_run(shell(), "zinthctl --context ", "pwned-tick"),
              (V{"--context", "$(touch pwned-dollar) `touch pwned-tick` it's \"q\""}));
    EXPECT_EQ(world.stray_files(), V{});
}

}  // namespace
}  // namespace e2e
