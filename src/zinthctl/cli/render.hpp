// Help pages, usage lines and usage-error reports, all drawn from the command table. The
// layout is fixed (never wrapped to the terminal width) so that it can be compared exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zinthctl/cli/table.hpp"
#include "zinthctl/env.hpp"

namespace zinthctl::cli {

// The chosen commands, root first.
using CommandPath = std::vector<const CommandSpec*>;

inline constexpr std::string_view HELP_ABOUT =
    "Print this message or the help of the given subcommand(s)";

// "--output <OUTPUT>", "--dry-run", "<SHELL>", "[NAME]" (optional positional).
std::string arg_display(const ArgSpec& arg);

// "Usage:" line body: "zinthctl config set [OPTIONS] <KEY> <VALUE>".
std::string usage_line(const CommandPath& path);

// The help page of the last command of `path`. Environment values are shown behind the
// options that name a variable, except where the table forbids it.
std::string render_help(const CommandPath& path, const Environment& env);

// The help page of the parser's own `help` sub-command of the last command of `path`.
std::string render_help_command_help(const CommandPath& path);

std::string render_version(const CommandSpec& root);

struct UsageError {
    UsageError(std::string message, std::vector<std::string> details = {})
        : message(std::move(message)), details(std::move(details)) {}

    std::string message;               // the first line, after "error: "
    std::vector<std::string> details;  // indented lines below it
    std::optional<std::string> tip;    // shown as "tip: ..."
};

// "error: <message>", details, tip, then the usage of the last command of `path` and the hint
// that points to --help.
std::string render_error(const UsageError& error, const CommandPath& path);

}  // namespace zinthctl::cli
