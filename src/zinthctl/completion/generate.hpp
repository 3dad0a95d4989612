// `zinthctl completions SHELL`: the static completion script on standard output.
#pragma once

#include <expected>

#include "zinthctl/cli/command.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::completion {

// Writes the static script for `shell`, drawn from the whole command table and registered
// for "zinthctl" whatever name the program was started by. A failed write fails with
// "failed to write completion file: " and the system's error text, with no kind prefix;
// what was written stays written.
std::expected<void, CliError> generate_completions(cli::Shell shell);

}  // namespace zinthctl::completion
