// Runs a context's token command and takes the token from its standard output.
#pragma once

#include <expected>
#include <string>

namespace zinthctl::auth {

// Runs "sh -c <command>" with an empty standard input, reading its standard output and
// standard error together (so neither pipe can fill up and stall it), and waits for it.
// Success: standard output decoded as UTF-8 (invalid sequences become U+FFFD) and trimmed of
// Unicode white space, possibly empty. Failure: "failed to run tokenCommand: {}" or
// "tokenCommand exited with status {}". The command's output never appears in an error.
std::expected<std::string, std::string> run_token_command(const std::string& command);

}  // namespace zinthctl::auth
