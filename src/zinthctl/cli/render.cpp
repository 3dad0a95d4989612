/*
 * Turns command table entries into finished text and returns it; printing is left to the caller. A
 * help page is a usage line followed by aligned two-column sections, and an error report ends with
 * the same usage line. These pages take their content from the last command of the path and their
 * command words from the whole path, so the path must not be empty.
 */
#include "zinthctl/cli/render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace zinthctl::cli {

namespace {

using Row = std::pair<std::string, std::string>;  // left column, description

std::string join(const std::vector<std::string_view>& items, std::string_view separator) {
    return fmt::format("{}", fmt::join(items, separator));
}

std::string option_left_column(const ArgSpec& arg) {
    // Without a short name, four spaces stand in for "-o, ", so the long names line up in one
    // column.
    std::string text = arg.short_name != 0 ? fmt::format("-{}, ", arg.short_name) : "    ";
    text += fmt::format("--{}", arg.long_name);
    if (arg.takes_value()) text += fmt::format(" <{}>", arg.value_name);
    return text;
}

std::string describe_arg(const ArgSpec& arg, const Environment& env) {
    std::string text(arg.help);
    if (!arg.env.empty()) {
        if (arg.show_env_value) {
            // Prints the variable's current value; an unset one shows as "[env: NAME=]". Secrets
            // must have `show_env_value` off to stay out of the help.
            text += fmt::format(" [env: {}={}]", arg.env, env(arg.env).value_or(""));
        } else {
            text += fmt::format(" [env: {}]", arg.env);
        }
    }
    if (!arg.default_value.empty()) text += fmt::format(" [default: {}]", arg.default_value);
    if (!arg.possible_values.empty()) {
        text += fmt::format(" [possible values: {}]", join(arg.possible_values, ", "));
    }
    return text;
}

// A first pass finds the widest left column, then each row is padded to it: with widths 10 and 14,
// the shorter row gets 4 extra spaces before the two-space gap. Without rows, no heading is
// printed either.
void append_section(std::string& out, std::string_view title, const std::vector<Row>& rows) {
    if (rows.empty()) return;
    size_t width = 0;
    for (const Row& row : rows) width = std::max(width, row.first.size());
    out += fmt::format("\n{}:\n", title);
    for (const Row& row : rows) {
        out += fmt::format("  {:<{}}  {}\n", row.first, width, row.second);
    }
}

std::string command_words(const CommandPath& path) {
    std::vector<std::string_view> names;
    for (const CommandSpec* command : path) names.push_back(command->name);
    return join(names, " ");
}

}  // namespace

std::string arg_display(const ArgSpec& arg) {
    if (arg.is_positional()) {
        return arg.required ? fmt::format("<{}>", arg.value_name)
                            : fmt::format("[{}]", arg.value_name);
    }
    if (!arg.takes_value()) return fmt::format("--{}", arg.long_name);
    return fmt::format("--{} <{}>", arg.long_name, arg.value_name);
}

std::string usage_line(const CommandPath& path) {
    const CommandSpec& command = *path.back();
    std::string line = command_words(path) + " [OPTIONS]";
    // Appended in two steps: `" " + text` inserts at the front of a temporary, which g++ 12
    // misreads as an overlapping copy (-Wrestrict) in optimised builds.
    const auto append_arg = [&line](const ArgSpec& arg) {
        line += ' ';
        line += arg_display(arg);
    };
    // Two passes put required options before the positionals, whatever their order in the table.
    // Optional ones are covered by "[OPTIONS]".
    for (const ArgSpec& arg : command.args) {
        if (!arg.is_positional() && arg.required) append_arg(arg);
    }
    for (const ArgSpec& arg : command.args) {
        if (arg.is_positional()) append_arg(arg);
    }
    if (command.has_subcommands())
        line += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return line;
}

std::string render_help(const CommandPath& path, const Environment& env) {
    const CommandSpec& command = *path.back();
    std::string out = fmt::format("{}\n\nUsage: {}\n", command.about, usage_line(path));

    std::vector<Row> commands;
    for (const CommandSpec& sub : command.subcommands) {
        commands.emplace_back(std::string(sub.name), std::string(sub.about));
    }
    // The parser answers `help` itself, so the table has no entry for it and the row is added
    // here, last.
    if (command.has_subcommands()) commands.emplace_back("help", std::string(HELP_ABOUT));
    append_section(out, "Commands", commands);

    std::vector<Row> arguments, options;
    for (const ArgSpec& arg : command.args) {
        if (arg.is_positional()) {
            arguments.emplace_back(arg_display(arg), describe_arg(arg, env));
        } else {
            options.emplace_back(option_left_column(arg), describe_arg(arg, env));
        }
    }
    // Help and version are likewise not table arguments. The version row appears under the same
    // condition the parser uses to accept the option.
    options.emplace_back("-h, --help", "Print help");
    if (!command.version.empty()) options.emplace_back("-V, --version", "Print version");
    append_section(out, "Arguments", arguments);
    append_section(out, "Options", options);
    return out;
}

std::string render_help_command_help(const CommandPath& path) {
    std::string out =
        fmt::format("{}\n\nUsage: {} help [COMMAND]...\n", HELP_ABOUT, command_words(path));
    append_section(out, "Arguments", {{"[COMMAND]...", "Print help for the subcommand(s)"}});
    return out;
}

std::string render_version(const CommandSpec& root) {
    return fmt::format("{} {}\n", root.name, root.version);
}

// Message, details and tip are inserted as they come, so a caller has to replace or refuse invalid
// UTF-8 in user input beforehand.
std::string render_error(const UsageError& error, const CommandPath& path) {
    std::string out = fmt::format("error: {}\n", error.message);
    for (const std::string& detail : error.details) out += fmt::format("  {}\n", detail);
    if (error.tip) out += fmt::format("\n  tip: {}\n", *error.tip);
    out += fmt::format("\nUsage: {}\n\nFor more information, try '--help'.\n", usage_line(path));
    return out;
}

}  // namespace zinthctl::cli
