// The dynamic completion engine over whole typed lines: which level the words lead to, and
// what it offers there: sub-commands, options, value lists, or a named completer.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zinthctl/completion/engine.hpp"
#include "zinthctl/completion/request.hpp"
#include "zinthctl/support.hpp"

namespace zinthctl::completion {
namespace {

using cli::Completer;
using zinthctl_test::values_of;

std::string_view completer_name(Completer completer) {
    switch (completer.source) {
        case Completer::None:
            return "none";
        case Completer::Files:
            return "files";
        case Completer::FilesOrStdin:
            return "files-or-stdin";
        case Completer::ConfigKeys:
            return "config-keys";
        case Completer::ContextNames:
            return "contexts";
        case Completer::ResourceNames:
            return cli::row_of(completer.kind).plural;
    }
    return "?";
}

// Stands in for every named completer: one candidate naming the completer and the word.
Candidates named(Completer completer, std::string_view word) {
    return {{fmt::format("<{}:{}>", completer_name(completer), word), ""}};
}

// Completes the last of `words`.
std::vector<std::string> complete(std::vector<std::string> words) {
    words.insert(words.begin(), "zinthctl");
    const cli::CommandSpec root = cli::command_table();
    return values_of(complete_words(root, words, words.size() - 1, named));
}

struct LineCase {
    std::vector<std::string> words;
    std::vector<std::string> expected;
};

class CompleteLine : public testing::TestWithParam<LineCase> {};

TEST_P(CompleteLine, OffersWhatTheTableSays) {
    EXPECT_EQ(complete(GetParam().words), GetParam().expected);
}

using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Engine, CompleteLine,
    testing::Values(
        // Sub-commands in table order, filtered by prefix; hidden aliases never offered.
        LineCase{{""},
                 V{"get", "describe", "apply", "delete", "history", "rollback", "config", "login",
                   "whoami", "calculate", "completions"}},
        LineCase{{"de"}, V{"describe", "delete"}},
        LineCase{{"get", ""}, V{"tenants", "data-sources", "data-views", "outputs"}},
        LineCase{{"get", "data-"}, V{"data-sources", "data-views"}},
        LineCase{{"config", "set-"}, V{"set-context"}},
        LineCase{{"nosuch", ""},
                 V{"get", "describe", "apply", "delete", "history", "rollback", "config", "login",
                   "whoami", "calculate", "completions"}},
        // Each resource kind's NAME asks its own completer; an alias leads to the same kind.
        LineCase{{"get", "tenants", ""}, V{"<tenants:>"}},
        LineCase{{"describe", "data-sources", "s"}, V{"<data-sources:s>"}},
        LineCase{{"history", "data-view", "q"}, V{"<data-views:q>"}},
        LineCase{{"delete", "-y", "outputs", ""}, V{"<outputs:>"}},
        LineCase{{"rollback", "--to", "x", "data-views", ""}, V{"<data-views:>"}},
        LineCase{{"get", "--server", "http://h", "tenants", "a"}, V{"<tenants:a>"}},
        LineCase{{"get", "tenants", "acme", ""}, V{}},
        // Option values: value lists by prefix, named completers with the typed word.
        LineCase{{"-o", ""}, V{"table", "json", "yaml"}}, LineCase{{"-o", "j"}, V{"json"}},
        LineCase{{"get", "tenants", "--output", "y"}, V{"yaml"}},
        LineCase{{"get", "--output=j"}, V{"--output=json"}},
        LineCase{{"--context", "pr"}, V{"<contexts:pr>"}},
        LineCase{{"get", "--context=pr"}, V{"--context=<contexts:pr>"}},
        LineCase{{"get", "-t", ""}, V{"<tenants:>"}},
        LineCase{{"--tenant=a"}, V{"--tenant=<tenants:a>"}}, LineCase{{"--server", ""}, V{}},
        LineCase{{"--token=x"}, V{}}, LineCase{{"calculate", "--format", "p"}, V{"parquet"}},
        LineCase{{"calculate", "--format", "PARQUET"}, V{}},
        LineCase{{"calculate", "-f", ""}, V{"<files-or-stdin:>"}},
        LineCase{{"apply", "--file", "ma"}, V{"<files-or-stdin:ma>"}},
        LineCase{{"calculate", "-f", "c.json", "--params-file", ""}, V{"<files:>"}},
        LineCase{{"completions", ""}, V{"bash", "elvish", "fish", "powershell", "zsh"}},
        LineCase{{"completions", "z"}, V{"zsh"}}, LineCase{{"completions", "zsh", ""}, V{}},
        // Positionals of config: only those the table gives a completer.
        LineCase{{"config", "set", ""}, V{"<config-keys:>"}},
        LineCase{{"config", "set", "server", ""}, V{}}, LineCase{{"config", "get", ""}, V{}},
        LineCase{{"config", "use-context", "d"}, V{"<contexts:d>"}},
        LineCase{{"config", "set-context", ""}, V{"<contexts:>"}},
        LineCase{{"config", "delete-context", ""}, V{"<contexts:>"}},
        LineCase{{"config", "rename-context", ""}, V{"<contexts:>"}},
        LineCase{{"config", "rename-context", "old", ""}, V{}},
        LineCase{{"config", "set-context", "--server", "u", ""}, V{"<contexts:>"}},
        // Options: long forms for "--", short forms too for "-"; given ones are not offered
        // again; --version only at the top.
        LineCase{{"--ser"}, V{"--server"}},
        LineCase{{"get", "tenants", "--"},
                 V{"--server", "--token", "--context", "--tenant", "--output", "--help"}},
        LineCase{{"delete", "-"},
                 V{"--yes", "-y", "--server", "--token", "--context", "--tenant", "-t", "--output",
                   "-o", "--help", "-h"}},
        LineCase{{"--v"}, V{"--version"}}, LineCase{{"apply", "--dry-run", "--d"}, V{}},
        LineCase{{"calculate", "--set", "a=1", "--se"}, V{"--set", "--server"}},
        LineCase{{"get", "--output=json", "--ou"}, V{}},
        // After "--" every word is a positional.
        LineCase{{"get", "tenants", "--", "-"}, V{"<tenants:->"}}));

TEST(CompleteLine, TheCursorWordNeedNotBeTheLast) {
    const cli::CommandSpec root = cli::command_table();
    const std::vector<std::string> words{"zinthctl", "get", "data-views", "s", "--tenant", "t"};
    EXPECT_EQ(values_of(complete_words(root, words, 3, named)), V{"<data-views:s>"});
    EXPECT_EQ(values_of(complete_words(root, words, 1, named)), V{"get"});
    // Past the end: the empty word after everything typed.
    EXPECT_EQ(values_of(complete_words(root, words, 6, named)), V{});
}

TEST(CompleteLine, SubcommandsAndOptionsCarryTheirHelpTexts) {
    const cli::CommandSpec root = cli::command_table();
    const std::vector<std::string> words{"zinthctl", "comp"};
    EXPECT_EQ(complete_words(root, words, 1, named),
              (Candidates{{"completions", "Generate shell completions"}}));
    const std::vector<std::string> option{"zinthctl", "apply", "--dr"};
    EXPECT_EQ(complete_words(root, option, 2, named),
              (Candidates{{"--dry-run", "Validate only, do not persist changes"}}));
}

// Names a server or the file system could hold, some of which read as options.
Candidates dashed(Completer, std::string_view) {
    return {{"--server=http://elsewhere", ""}, {"-t", ""}, {"-", "stdio"}, {"acme", ""}};
}

TEST(CompleteWords, NeverOffersAnOptionLookingNameAsAWordOfItsOwn) {
    const cli::CommandSpec root = cli::command_table();
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // positionals and the values of options given as the next word
        {{"zinthctl", "get", "data-views", ""}, {"-", "acme"}},
        {{"zinthctl", "describe", "tenants", ""}, {"-", "acme"}},
        {{"zinthctl", "--context", ""}, {"-", "acme"}},
        {{"zinthctl", "get", "outputs", "-t", ""}, {"-", "acme"}},
        {{"zinthctl", "apply", "-f", ""}, {"-", "acme"}},
        // after "--" every word is a positional; joined by "=", a value stays a value
        {{"zinthctl", "get", "data-views", "--", ""},
         {"--server=http://elsewhere", "-t", "-", "acme"}},
        {{"zinthctl", "get", "data-views", "--tenant="},
         {"--tenant=--server=http://elsewhere", "--tenant=-t", "--tenant=-", "--tenant=acme"}},
    };
    for (const Case& line : cases) {
        EXPECT_EQ(values_of(complete_words(root, line.words, line.words.size() - 1, dashed)),
                  line.expected)
            << fmt::format("{}", fmt::join(line.words, " "));
    }
}

TEST(ShellNamed, FileNameWithoutFoldersAndExtension) {
    EXPECT_EQ(shell_named("bash"), cli::Shell::Bash);
    EXPECT_EQ(shell_named("/bin/zsh"), cli::Shell::Zsh);
    EXPECT_EQ(shell_named("/usr/local/bin/fish"), cli::Shell::Fish);
    EXPECT_EQ(shell_named("powershell.exe"), cli::Shell::Powershell);
    EXPECT_EQ(shell_named("elvish"), cli::Shell::Elvish);
    EXPECT_EQ(shell_named("tcsh"), std::nullopt);
    EXPECT_EQ(shell_named("Bash"), std::nullopt);
    EXPECT_EQ(shell_named("/bin/"), std::nullopt);
}

TEST(EncodeAnswer, ValueAndHelpEachEndWithNul) {
    using namespace std::string_literals;
    EXPECT_EQ(encode_answer({{"a", ""}, {"b c", "the\thelp"}}), "a\0\0b c\0the\thelp\0"s);
    EXPECT_EQ(encode_answer({}), "");
    // A value with a NUL cannot be a command-line word: left out, the others kept; a help
    // text ends at its first NUL, so no text can forge a record.
    EXPECT_EQ(encode_answer({{"x\0y"s, ""}, {"z", "h\0forged\0"s}}), "z\0h\0"s);
}

TEST(EncodeAnswer, BoundsTheNumberAndLengthOfCandidates) {
    using namespace std::string_literals;
    const std::string longest(MAX_VALUE_BYTES, 'a');
    const std::string too_long(MAX_VALUE_BYTES + 1, 'b');
    // A name that is too long is left out, never shortened into another name.
    EXPECT_EQ(encode_answer({{too_long, ""}, {longest, ""}, {"c", ""}}), longest + "\0\0c\0\0"s);
    // A help text is cut, and never inside a character: "é" is two bytes.
    const std::string help = std::string(MAX_HELP_BYTES - 1, 'h') + "\u00e9tail";
    EXPECT_EQ(encode_answer({{"v", help}}), "v\0"s + std::string(MAX_HELP_BYTES - 1, 'h') + '\0');
    EXPECT_EQ(encode_answer({{"v", std::string(MAX_HELP_BYTES, 'h') + "x"}}),
              "v\0"s + std::string(MAX_HELP_BYTES, 'h') + '\0');
    // The first MAX_CANDIDATES in order; values left out do not count.
    Candidates many{{too_long, ""}};
    for (size_t i = 0; i <= MAX_CANDIDATES; ++i) many.push_back({std::to_string(i), ""});
    std::string expected;
    for (size_t i = 0; i < MAX_CANDIDATES; ++i) expected += std::to_string(i) + "\0\0"s;
    EXPECT_EQ(encode_answer(many), expected);
}

TEST(UnquoteWord, RemovesQuotingWithoutExpanding) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"'my te", "my te"},
        {"'a b'c", "a bc"},
        {"\"a\\\"b\"", "a\"b"},
        {"\"$(x) \\$y\"", "$(x) $y"},
        {"a\\ b", "a b"},
        {"'$(touch x)'", "$(touch x)"},
        {"\"\\n\"", "\\n"},
        {"trailing\\", "trailing\\"},
        {"", ""},
    };
    for (const auto& [typed, plain] : cases) EXPECT_EQ(unquote_word(typed), plain) << typed;
}

}  // namespace
}  // namespace zinthctl::completion
