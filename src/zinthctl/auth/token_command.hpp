// Runs a context's token command and takes the token from its standard output.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace zinthctl::auth {

// The most a token command may print: far above any real token (a few kilobytes), yet a
// command that prints without end is stopped before it costs much time or memory.
inline constexpr size_t MAX_TOKEN_COMMAND_OUTPUT = size_t(1) << 20;

// Runs "sh -c <command>" with an empty standard input, reading its standard output and
// standard error together (so neither pipe can fill up and stall it), and waits for it.
// Success: standard output decoded as UTF-8 (invalid sequences become U+FFFD) and trimmed of
// Unicode white space, possibly empty. Failure: "failed to run tokenCommand: {}",
// "tokenCommand exited with status {}", or, when it prints more than
// MAX_TOKEN_COMMAND_OUTPUT bytes (it is then ended), "tokenCommand printed more than {}
// bytes". The command's output never appears in an error.
//
// With a `limit` the command runs in a process group of its own, and when the limit passes
// that whole group is killed (whatever the command started dies with it) and the run fails
// with "tokenCommand did not finish within {} ms". Without one it may take as long as it
// likes and shares this process's group (so it can still prompt on the terminal).
std::expected<std::string, std::string> run_token_command(
    const std::string& command, std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace zinthctl::auth
