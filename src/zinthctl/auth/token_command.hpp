// Runs a context's token command and takes the token from its standard output.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace zinthctl::auth {

// Runs "sh -c <command>" with an empty standard input, reading its standard output and
// standard error together (so neither pipe can fill up and stall it), and waits for it.
// Success: standard output decoded as UTF-8 (invalid sequences become U+FFFD) and trimmed of
// Unicode white space, possibly empty. Failure: "failed to run tokenCommand: {}" or
// "tokenCommand exited with status {}". The command's output never appears in an error.
//
// With a `limit` the command runs in a process group of its own, and when the limit passes
// that whole group is killed (whatever the command started dies with it) and the run fails
// with "tokenCommand did not finish within {} ms". Without one it may take as long as it
// likes and shares this process's group (so it can still prompt on the terminal).
std::expected<std::string, std::string> run_token_command(
    const std::string& command, std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace zinthctl::auth
