/*
 * Builds the complete script in memory from the command table before the first byte goes to
 * standard output, and turns a failed write into a plain error that carries the system's text.
 */
#include "zinthctl/completion/generate.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "zinthctl/completion/scripts.hpp"
#include "zinthctl/output/output.hpp"

namespace zinthctl::completion {

std::expected<void, CliError> generate_completions(cli::Shell shell) {
    const std::string script = static_script(shell, cli::command_table());
    if (auto written = output::write_all(STDOUT_FILENO, script); !written) {
        return std::unexpected(CliError::plain(
            fmt::format("failed to write completion file: {}", os_error_text(written.error()))));
    }
    return {};
}

}  // namespace zinthctl::completion
