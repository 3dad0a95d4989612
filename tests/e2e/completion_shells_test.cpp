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

// Lines to complete and the candidates each must give.
using Cases = std::vector<std::pair<std::string, V>>;

// Completes every line of `cases` in one run of `shell` and compares each line's candidates,
// put through `order` (for the shells that offer them in an order of their own).
void expect_offered(
    const ShellWorld& world, TestShell shell, ScriptKind kind, const Cases& cases,
    V (*order)(V) = [](V values) { return values; }) {
    std::vector<std::string> lines;
    for (const auto& [line, expected] : cases) lines.push_back(line);
    const std::vector<V> offered = world.complete_lines(shell, kind, lines);
    ASSERT_EQ(offered.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(order(offered[i]), cases[i].second) << shell_name(shell) << ": " << lines[i];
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
    expect_offered(world, shell(), ScriptKind::Dynamic,
                   {
                       {"zinthctl ", TOP},
                       {"zinthctl config ", CONFIG_SUBS},
                       {"zinthctl get data-", {"data-sources", "data-views"}},
                       {"zinthctl -o ", {"table", "json", "yaml"}},
                       {"zinthctl calculate --format p", {"parquet"}},
                       {"zinthctl completions ", {"bash", "elvish", "fish", "powershell", "zsh"}},
                       {"zinthctl apply --dr", {"--dry-run"}},
                       {"zinthctl config set oidc.",
                        {"oidc.issuer", "oidc.client-id", "oidc.scopes", "oidc.client-secret"}},
                   });
    EXPECT_EQ(world.stray_files(), V{});
}

TEST_P(EveryShell, DynamicScriptOffersNamesAsDataWhateverTheyHold) {
    world.write_config(HOSTILE_CONFIG);
    V expected = HOSTILE_NAMES;
    // fish reads the text after a tab as the description: a name holding one is not offered.
    if (shell() == TestShell::Fish) std::erase(expected, "tab\there");
    expect_offered(world, shell(), ScriptKind::Dynamic,
                   {{"zinthctl --context ", expected},
                    {"zinthctl config use-context it", {"it's \"quoted\""}}});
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
    expect_offered(world, shell(), ScriptKind::Dynamic,
                   {{"zinthctl apply -f ", {"-", "manifest.yaml", "models/"}},
                    {"zinthctl calculate --params-file m", {"manifest.yaml", "models/"}}},
                   sorted);
}

// Packagers install the zsh script as _zinthctl on fpath; compinit autoloads it on the first
// tab of a new shell, which must complete already.
TEST(ZshCompletion, ScriptAutoloadedFromFpathCompletesOnTheFirstTab) {
    ShellWorld world;
    for (const ScriptKind kind : {ScriptKind::Static, ScriptKind::Dynamic}) {
        const std::vector<V> offered =
            world.complete_zsh_autoloaded(kind, {"zinthctl ", "zinthctl get tenants -o "});
        ASSERT_EQ(offered.size(), 2u);
        EXPECT_EQ(sorted(offered[0]), sorted(TOP));
        EXPECT_EQ(sorted(offered[1]), (V{"json", "table", "yaml"}));
    }
}

TEST_P(EveryShell, StaticScriptOffersTheTableAndNeverNames) {
    world.write_config(HOSTILE_CONFIG);
    const Cases cases = {
        {"zinthctl ", sorted(TOP)},
        {"zinthctl config ", sorted(CONFIG_SUBS)},
        {"zinthctl get ", sorted({"tenants", "data-sources", "data-views", "outputs"})},
        {"zinthctl -o ", {"json", "table", "yaml"}},
        {"zinthctl get tenants -o ", {"json", "table", "yaml"}},
        {"zinthctl completions ", {"bash", "elvish", "fish", "powershell", "zsh"}},
        // Context, tenant and resource names come only from dynamic completion.
        {"zinthctl --context ", {}},
        {"zinthctl config use-context ", {}},
    };
    std::vector<std::string> lines = {"zinthctl rollback --"};
    for (const auto& [line, expected] : cases) lines.push_back(line);
    const std::vector<V> offered = world.complete_lines(shell(), ScriptKind::Static, lines);
    ASSERT_EQ(offered.size(), lines.size());
    for (const std::string option : {"--to", "--server", "--context", "--tenant", "--output"}) {
        EXPECT_NE(std::ranges::find(offered[0], option), offered[0].end()) << option;
    }
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sorted(offered[i + 1]), cases[i].second) << cases[i].first;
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
    expect_offered(world, shell(), ScriptKind::Dynamic,
                   {{"zinthctl get tenants ", expected}, {"zinthctl -t ", expected}});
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
    expect_offered(world, TestShell::Bash, ScriptKind::Dynamic,
                   {{"zinthctl --context ", {"~/pwned"}},
                    {"zinthctl --context ~", {"~/pwned"}},
                    {"zinthctl --context ~/", {"~/pwned"}},
                    {"zinthctl config use-context ~/p", {"~/pwned"}}});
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
