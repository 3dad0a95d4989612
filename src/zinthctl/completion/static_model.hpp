// The command table flattened for the static script generators: one node per command level,
// each with what a static script can offer there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zinthctl/cli/table.hpp"

namespace zinthctl::completion {

// What a static script offers for a value: a fixed list, file paths, or nothing.
struct StaticValues {
    std::vector<std::string_view> words;
    bool files = false;

    bool empty() const { return words.empty() && !files; }
};

struct StaticOption {
    std::vector<std::string> forms;  // "--long", then "-s" when there is a short name
    std::string_view help;
    bool takes_value = false;
    StaticValues values;
};

struct StaticNode {
    std::string path;  // the command words joined by " ", PROGRAM_NAME first
    std::vector<const cli::CommandSpec*> subcommands;
    std::vector<StaticOption> options;  // own and inherited, then --help (and --version)
    std::vector<StaticValues> positionals;
};

// Every command level of `root`, parents before children. Value completers that need local
// files or the server (contexts, tenants, keys) take no part: a static script never offers
// such names.
std::vector<StaticNode> static_nodes(const cli::CommandSpec& root);

// Every form of every option that takes a value, at `node`.
std::vector<std::string> valued_forms(const StaticNode& node);

}  // namespace zinthctl::completion
