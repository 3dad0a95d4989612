// The dispatcher: parses the command line, opens the session and hands the parsed command to
// its body. Resolving connections is the session's business (session.hpp).
#pragma once

#include <expected>
#include <span>
#include <string>

#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl {

// Runs one parsed command line: opens the session (configuration folder and file, first-run
// context), then the command. Returns the command's error unchanged.
std::expected<void, CliError> run(const cli::Cli& cli, const Environment& env, Console& console);

// The whole program after start-up: parse `args` (without the program name), run, print the
// report or error; yields the exit status (0 success, help or version; 1 a failed command;
// 2 a usage error).
int run_program(std::span<const std::string> args, const Environment& env);

}  // namespace zinthctl
