// Writing results and status lines to standard output and errors to standard error, with the
// terminal-colour rules. A failed write to standard output is an error, never ignored.
#pragma once

#include <expected>
#include <string_view>

#include "zinthctl/console.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::output {

// Colour decision: CLICOLOR_FORCE (not "0") turns colour on; else NO_COLOR (any value) turns
// it off; else colour is on when CLICOLOR is not "0" and standard output is a terminal.
bool colour_wanted(const Environment& env, bool stdout_is_terminal);

// The decision for this process, taken once from its environment and standard output.
bool colour_enabled();

inline constexpr std::string_view SGR_BOLD_RED = "\x1b[1;31m";
inline constexpr std::string_view SGR_GREEN = "\x1b[32m";
inline constexpr std::string_view SGR_RESET = "\x1b[0m";

// "Error: <text>\n", the label bold and red when `colour` is on; control characters of the
// text escaped.
std::string error_line(const CliError& error, bool colour);
// "<message>\n", the message green when `colour` is on.
std::string success_line(std::string_view message, bool colour);

// Prints a status line (apply, delete, rollback, config) on the console: green where colour is
// on, flushed at once so that a long apply shows each manifest as it is done.
void print_success(Console& console, std::string_view message);

// Writes all of `text` to `fd`, retrying short writes and interruptions; the error number on
// failure.
std::expected<void, int> write_all(int fd, std::string_view text);

// Writes all of `text` to standard output; a failure is an I/O error naming the stream.
std::expected<void, CliError> write_stdout(std::string_view text);

// Writes the error line to standard error. Nothing can be reported if that fails.
void print_error(const CliError& error);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that a file or socket
// the program opens later can never take their place and receive its output. Runs first.
void open_closed_standard_descriptors();

// Flushes what other code buffered for standard output through stdio or iostreams; a
// failure is an I/O error naming the stream.
std::expected<void, CliError> flush_stdout();

}  // namespace zinthctl::output
