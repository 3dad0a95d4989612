/*
 * Writes finished text straight to descriptors 1 and 2, past the stdio and iostream buffers, and
 * decides whether its lines carry colour codes. Both the result and the error paths end in
 * write_all, whose error number becomes a CliError for standard output and is dropped for standard
 * error. Text still waiting in std::cout or stdio comes out only when its buffer is flushed, as
 * flush_stdout does, so it can appear after text written here later.
 */
#include "zinthctl/output.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace zinthctl {

std::expected<void, int> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        // A short write only moves the start of the view: with 10 bytes given and 4 taken, the
        // next call offers the remaining 6.
        text.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

namespace {

CliError stdout_failure(int error_number) {
    return CliError::io(fmt::format("failed printing to stdout: {}", os_error_text(error_number)));
}

}  // namespace

bool colour_wanted(const Environment& env, bool stdout_is_terminal) {
    if (const auto force = env("CLICOLOR_FORCE"); force && *force != "0") return true;
    if (env("NO_COLOR")) return false;
    const auto clicolor = env("CLICOLOR");
    return (!clicolor || *clicolor != "0") && stdout_is_terminal;
}

bool colour_enabled() {
    static const bool enabled = colour_wanted(process_environment(), ::isatty(STDOUT_FILENO) == 1);
    return enabled;
}

std::string error_line(const CliError& error, bool colour) {
    if (!colour) return fmt::format("Error: {}\n", error.text());
    return fmt::format("{}Error:{} {}\n", SGR_BOLD_RED, SGR_RESET, error.text());
}

std::string success_line(std::string_view message, bool colour) {
    if (!colour) return fmt::format("{}\n", message);
    return fmt::format("{}{}{}\n", SGR_GREEN, message, SGR_RESET);
}

std::expected<void, CliError> write_stdout(std::string_view text) {
    if (auto written = write_all(STDOUT_FILENO, text); !written) {
        return std::unexpected(stdout_failure(written.error()));
    }
    return {};
}

void print_error(const CliError& error) {
    (void)write_all(STDERR_FILENO, error_line(error, colour_enabled()));
}

std::expected<void, CliError> print_success(std::string_view message) {
    return write_stdout(success_line(message, colour_enabled()));
}

void print_note(std::string_view note) {
    (void)write_all(STDERR_FILENO, fmt::format("{}\n", note));
}

std::expected<void, CliError> flush_stdout() {
    std::cout.flush();
    const bool stream_failed = std::cout.bad();
    // The stream flags may record a failure from an earlier write, for which errno no longer holds
    // the reason. Clearing it first keeps a stale number out of the message; EIO stands in when
    // fflush sets none.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || stream_failed) {
        return std::unexpected(stdout_failure(errno != 0 ? errno : EIO));
    }
    return {};
}

}  // namespace zinthctl
