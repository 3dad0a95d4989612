/*
 * Runs the command through the shell and turns the outcome into a trimmed token or a single error
 * text. The causes this process knows of, a failed start, too much output and a passed limit, are
 * tested before the exit status, so a command that was stopped is reported by the reason and not
 * by how it ended.
 */
#include "zinthctl/auth/token_command.hpp"

#include "zinth_commons/os_error.hpp"
#include "zinth_commons/process.hpp"
#include "zinth_commons/utf8.hpp"

namespace zinthctl::auth {
namespace {

// Signal 9 gives "signal 9", a plain exit with 3 gives "3".
std::string describe_end(const zinth_commons::process::Finished& finished) {
    if (finished.signal != 0) return "signal " + std::to_string(finished.signal);
    return std::to_string(finished.status);
}

}  // namespace

std::expected<std::string, std::string> run_token_command(
    const std::string& command, std::optional<std::chrono::milliseconds> limit) {
    zinth_commons::process::Spawn spawn;
    spawn.argv = {"sh", "-c", command};
    spawn.keep_stderr = false;
    spawn.own_process_group = limit.has_value();
    spawn.max_output = MAX_TOKEN_COMMAND_OUTPUT;
    auto finished = zinth_commons::process::run(spawn, limit);
    if (!finished) {
        return std::unexpected("failed to run tokenCommand: " +
                               zinth_commons::os_error_text(finished.error()));
    }
    if (finished->overflowed) {
        return std::unexpected("tokenCommand printed more than " +
                               std::to_string(MAX_TOKEN_COMMAND_OUTPUT) + " bytes");
    }
    if (finished->killed) {
        // Reading limit here relies on killed being set only for runs that had one.
        return std::unexpected("tokenCommand did not finish within " +
                               std::to_string(limit->count()) + " ms");
    }
    if (finished->signal != 0 || finished->status != 0)
        return std::unexpected("tokenCommand exited with status " + describe_end(*finished));
    return std::string(
        zinth_commons::utf8::trim_white_space(zinth_commons::utf8::lossy(finished->out)));
}

}  // namespace zinthctl::auth
