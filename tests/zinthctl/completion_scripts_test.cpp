// The scripts as text: quoting of what is spliced into them, and the PowerShell scripts,
// which no shell here can load.
#include <gtest/gtest.h>

#include <algorithm>

#include "zinthctl/completion/scripts.hpp"
#include "zinthctl/completion/static_model.hpp"

namespace zinthctl::completion {
namespace {

TEST(Quoting, EachShellsLiteralWord) {
    EXPECT_EQ(posix_quote("/usr/bin/zinthctl"), "'/usr/bin/zinthctl'");
    // Nothing can be escaped inside POSIX single quotes, so an embedded quote closes the word,
    // adds an escaped quote and opens it again: a'b becomes 'a'\''b'. The substitutions pass
    // through unchanged, since single quotes already stop their expansion.
    EXPECT_EQ(posix_quote("a'b $(c) `d`"), "'a'\\''b $(c) `d`'");
    // fish does read backslash escapes inside single quotes, so the backslash has to be escaped as
    // well as the quote.
    EXPECT_EQ(fish_quote("a'b\\c $(d)"), "'a\\'b\\\\c $(d)'");
    EXPECT_EQ(single_doubled_quote("a'b $c", cli::Shell::Elvish), "'a''b $c'");
    // PowerShell ends a single-quoted string at typographic quotes too.
    EXPECT_EQ(single_doubled_quote("a'b\u2019c", cli::Shell::Powershell), "'a''b\u2019\u2019c'");
    // The same typographic quote stays single for Elvish, where it does not end the string;
    // doubling it would alter the path.
    EXPECT_EQ(single_doubled_quote("a\u2019c", cli::Shell::Elvish), "'a\u2019c'");
}

TEST(RegistrationScript, CallsTheProgramBackByItsQuotedPath) {
    // The quote, the space and the $(x) would each change the meaning of a script into which the
    // path was spliced raw.
    const std::string path = "/opt/it's $(x)/zinthctl";
    EXPECT_TRUE(registration_script(cli::Shell::Bash, path).contains(posix_quote(path)));
    EXPECT_TRUE(registration_script(cli::Shell::Zsh, path).contains(posix_quote(path)));
    EXPECT_TRUE(registration_script(cli::Shell::Fish, path).contains(fish_quote(path)));
    EXPECT_TRUE(registration_script(cli::Shell::Elvish, path)
                    .contains("(external " + single_doubled_quote(path, cli::Shell::Elvish) + ")"));
    const std::string powershell = registration_script(cli::Shell::Powershell, path);
    // PowerShell needs the & operator to run a quoted string instead of just yielding it, and
    // @words splats the array so that each word arrives as its own argument.
    EXPECT_TRUE(powershell.contains("& " + single_doubled_quote(path, cli::Shell::Powershell) +
                                    " '--' @words"));
    EXPECT_TRUE(powershell.contains("Register-ArgumentCompleter -Native -CommandName zinthctl"));
    EXPECT_TRUE(powershell.contains("$env:COMPLETE = 'powershell'"));
    // The answer is split at NUL and every value inserted as a literal.
    EXPECT_TRUE(powershell.contains("-split \"`0\""));
    EXPECT_TRUE(powershell.contains("CompletionResult]::new($text, $value, 'ParameterValue'"));
}

// static_nodes flattens the command tree into one list in which a node is known by its full path,
// the command words joined by spaces.
TEST(StaticModel, EveryLevelWithItsOptionsAndValueLists) {
    const std::vector<StaticNode> nodes = static_nodes(cli::command_table());
    std::vector<std::string> paths;
    for (const StaticNode& node : nodes) paths.push_back(node.path);
    for (const char* path :
         {"zinthctl", "zinthctl get", "zinthctl get tenants", "zinthctl rollback data-views",
          "zinthctl config set", "zinthctl config rename-context", "zinthctl calculate",
          "zinthctl completions", "zinthctl login"}) {
        EXPECT_NE(std::ranges::find(paths, path), paths.end()) << path;
    }
    // Copies the node out of the list. The path must exist in the command table, because the
    // search result is dereferenced without a comparison with the end.
    const auto node = [&](std::string_view path) {
        return *std::ranges::find(nodes, path, &StaticNode::path);
    };
    // The global options reach the deepest level.
    const StaticNode deep = node("zinthctl config set-context");
    // Long and short spellings are separate entries here, so --tenant and -t are each looked for.
    const std::vector<std::string> valued = valued_forms(deep);
    for (const char* form : {"--server", "--token", "--context", "--tenant", "-t", "--output", "-o",
                             "--default-tenant"}) {
        EXPECT_NE(std::ranges::find(valued, form), valued.end()) << form;
    }
    const StaticNode calculate = node("zinthctl calculate");
    // An option is recognised by its first form, so this lookup relies on the long spelling
    // standing first in the table.
    const auto format = std::ranges::find_if(calculate.options, [](const StaticOption& option) {
        return option.forms.front() == "--format";
    });
    // ASSERT rather than EXPECT, because the iterator is dereferenced next.
    ASSERT_NE(format, calculate.options.end());
    // Vectors compare element by element, so the order of the offered words is fixed here too.
    EXPECT_EQ(format->values.words,
              (std::vector<std::string_view>{"table", "json", "csv", "parquet"}));
    const auto file = std::ranges::find_if(calculate.options, [](const StaticOption& option) {
        return option.forms.front() == "--file";
    });
    ASSERT_NE(file, calculate.options.end());
    EXPECT_TRUE(file->values.files);
    // Completers that need the configuration or the server have no static form.
    EXPECT_TRUE(node("zinthctl config use-context").positionals.front().empty());
    // The positional itself is still listed, which front() relies on; only its set of values is
    // empty.
    EXPECT_TRUE(node("zinthctl get tenants").positionals.front().empty());
    // The five shells: bash, elvish, fish, powershell and zsh.
    EXPECT_EQ(node("zinthctl completions").positionals.front().words.size(), 5u);
}

// The script's tables are keyed by a node path, a bar and a word. A command word leads to the next
// node's path, an option leads to its value list, and #0 stands for the first positional.
TEST(StaticScript, PowerShellCarriesTheWholeTable) {
    const std::string script = static_script(cli::Shell::Powershell, cli::command_table());
    EXPECT_TRUE(script.contains("Register-ArgumentCompleter -Native -CommandName 'zinthctl'"));
    // The alias data-view leads to the node of data-views, so both spellings continue from the
    // same place. An option without a fixed word list, such as --file, has $null where the others
    // have an array.
    for (const char* part :
         {"'zinthctl|get' = 'zinthctl get'", "'zinthctl get|data-view' = 'zinthctl get data-views'",
          "'zinthctl config|rename-context' = 'zinthctl config rename-context'",
          "'zinthctl|--output' = @('table', 'json', 'yaml')",
          "'zinthctl calculate|--format' = @('table', 'json', 'csv', 'parquet')",
          "'zinthctl completions|#0' = @('bash', 'elvish', 'fish', 'powershell', 'zsh')",
          "'zinthctl apply|--file' = $null", "'zinthctl calculate|--params-file' = $null",
          "@('completions', 'Generate shell completions')",
          "@('--dry-run', 'Validate only, do not persist changes')",
          "'zinthctl rollback|--to' = $true"}) {
        EXPECT_TRUE(script.contains(part)) << part;
    }
}

TEST(StaticScript, RegisteredForTheProgramNameInEveryShell) {
    const cli::CommandSpec root = cli::command_table();
    // The newline in the expected text pins the end of the registration line, so a longer command
    // name would not pass.
    EXPECT_TRUE(static_script(cli::Shell::Bash, root).contains("complete -F _zinthctl zinthctl\n"));
    EXPECT_TRUE(static_script(cli::Shell::Zsh, root).contains("compdef _zinthctl zinthctl\n"));
    // In fish, -f switches off the default file name completion for the command.
    EXPECT_TRUE(static_script(cli::Shell::Fish, root).contains("complete -c zinthctl -f\n"));
    EXPECT_TRUE(static_script(cli::Shell::Elvish, root)
                    .contains("set edit:completion:arg-completer[zinthctl] ="));
}

}  // namespace
}  // namespace zinthctl::completion
