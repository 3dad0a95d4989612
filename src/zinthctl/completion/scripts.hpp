// The shell scripts of completion: the registration scripts of dynamic completion, which call
// the program back for every request, and the static scripts of `zinthctl completions SHELL`,
// which carry sub-commands, options and value lists from the command table and never call
// the program.
#pragma once

#include <string>
#include <string_view>

#include "zinthctl/cli/command.hpp"
#include "zinthctl/cli/table.hpp"

namespace zinthctl::completion {

// Registers dynamic completion of `zinthctl` in `shell`, calling `program` back.
std::string registration_script(cli::Shell shell, std::string_view program);

// The static script for `shell`, registered for PROGRAM_NAME, drawn from `root`.
std::string static_script(cli::Shell shell, const cli::CommandSpec& root);

// `text` as one literal word of each shell's language, with nothing in it expanded.
std::string posix_quote(std::string_view text);  // bash and zsh
std::string fish_quote(std::string_view text);
std::string single_doubled_quote(std::string_view text, cli::Shell shell);  // elvish, PowerShell

}  // namespace zinthctl::completion
