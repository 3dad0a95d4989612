/*
 * Walks the command tree depth first and turns each level into a flat node, so that script
 * generators need no recursion of their own. The nodes hold pointers to the table's sub-commands,
 * so the table must outlive them.
 */
#include "zinthctl/completion/static_model.hpp"

namespace zinthctl::completion {

namespace {

StaticValues static_values(const cli::ArgSpec& arg) {
    StaticValues values;
    if (arg.type == cli::ValueType::Choice) values.words = arg.possible_values;
    // Other completers set neither field, so such a value counts as empty and the script offers
    // nothing for it.
    values.files =
        arg.completer == cli::Completer::Files || arg.completer == cli::Completer::FilesOrStdin;
    return values;
}

StaticOption option_of(const cli::ArgSpec& arg) {
    StaticOption option;
    option.forms.push_back("--" + std::string(arg.long_name));
    if (arg.short_name != 0) option.forms.push_back(std::string{'-', arg.short_name});
    option.help = arg.help;
    option.takes_value = arg.takes_value();
    option.values = static_values(arg);
    return option;
}

// Help and version are added here as plain flags: they take no value and so stay out of
// valued_forms.
StaticOption builtin(std::string long_form, std::string short_form, std::string_view help) {
    return StaticOption{{std::move(long_form), std::move(short_form)}, help, false, {}};
}

void add_nodes(const cli::CommandSpec& command, const std::string& path,
               std::vector<StaticNode>& nodes) {
    StaticNode node;
    node.path = path;
    for (const cli::CommandSpec& sub : command.subcommands) node.subcommands.push_back(&sub);
    for (const cli::ArgSpec& arg : command.args) {
        if (arg.is_positional())
            node.positionals.push_back(static_values(arg));
        else
            node.options.push_back(option_of(arg));
    }
    node.options.push_back(builtin("--help", "-h", "Print help"));
    if (!command.version.empty())
        node.options.push_back(builtin("--version", "-V", "Print version"));
    // The node goes in before the recursion, which puts parents first: a with child b, then c,
    // gives "zinthctl", "zinthctl a", "zinthctl a b", "zinthctl c". The path parameter is a
    // separate string and stays usable after the move.
    nodes.push_back(std::move(node));
    for (const cli::CommandSpec& sub : command.subcommands) {
        add_nodes(sub, path + " " + std::string(sub.name), nodes);
    }
}

}  // namespace

std::vector<StaticNode> static_nodes(const cli::CommandSpec& root) {
    std::vector<StaticNode> nodes;
    add_nodes(root, std::string(cli::PROGRAM_NAME), nodes);
    return nodes;
}

std::vector<std::string> valued_forms(const StaticNode& node) {
    std::vector<std::string> forms;
    for (const StaticOption& option : node.options) {
        if (option.takes_value) forms.insert(forms.end(), option.forms.begin(), option.forms.end());
    }
    return forms;
}

}  // namespace zinthctl::completion
