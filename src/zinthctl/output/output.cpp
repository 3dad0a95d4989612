/*
 * Prints lines by two routes: status lines go through the console's stream and are flushed at
 * once, while other text and errors go by write(2) directly to descriptors 1 and 2. Escaping and
 * colouring happen while a line is built, before either route sees it.
 * open_closed_standard_descriptors makes sure those descriptor numbers exist before anything
 * relies on them, and flush_stdout reports failures that buffered output left behind.
 */
#include "zinthctl/output/output.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>

#include "zinth_commons/terminal_text.hpp"

namespace zinthctl::output {

std::expected<void, int> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            // An interrupted call took no bytes, so the same remainder is offered again. On other
            // errors, what was already written stays written.
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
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
    // Evaluated on the first call and kept for the process. Error lines use it too, so their
    // colour depends on standard output being a terminal, not standard error.
    static const bool enabled = colour_wanted(process_environment(), ::isatty(STDOUT_FILENO) == 1);
    return enabled;
}

// The error's text may carry what a server or a token said: its control characters are
// escaped so that nothing in it can drive the terminal.
std::string error_line(const CliError& error, bool colour) {
    // Escaping comes before the label and colour codes are added; done on the whole line, it would
    // escape those codes as well.
    std::string text = zinth_commons::printable(error.text());
    if (!colour) return fmt::format("Error: {}\n", text);
    return fmt::format("{}Error:{} {}\n", SGR_BOLD_RED, SGR_RESET, text);
}

std::string success_line(std::string_view message, bool colour) {
    if (!colour) return fmt::format("{}\n", message);
    return fmt::format("{}{}{}\n", SGR_GREEN, message, SGR_RESET);
}

void print_success(Console& console, std::string_view message) {
    // A failed write shows only in the stream's state. When console.out is std::cout, flush_stdout
    // finds it later through bad().
    console.out << success_line(message, console.colour) << std::flush;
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

void open_closed_standard_descriptors() {
    // Ascending order matters: with 0 and 2 closed, 0 is filled first and the next open() yields
    // 2. Going downwards, the open() meant for 2 would yield 0.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is `fd` since those below are open.
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            // Without /dev/null, output could land in a file the program writes: stop.
            std::_Exit(1);
        }
    }
}

std::expected<void, CliError> flush_stdout() {
    std::cout.flush();
    const bool stream_failed = std::cout.bad();
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || stream_failed) {
        return std::unexpected(stdout_failure(errno != 0 ? errno : EIO));
    }
    return {};
}

}  // namespace zinthctl::output
