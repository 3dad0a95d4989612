#include "zinthctl/auth/token_command.hpp"

#include "zinth_commons/os_error.hpp"
#include "zinth_commons/process.hpp"
#include "zinth_commons/utf8.hpp"

namespace zinthctl::auth {
namespace {

std::string describe_end(const zinth_commons::process::Finished& finished) {
    if (finished.signal != 0) return "signal " + std::to_string(finished.signal);
    return std::to_string(finished.status);
}

}  // namespace

std::expected<std::string, std::string> run_token_command(const std::string& command) {
    zinth_commons::process::Spawn spawn;
    spawn.argv = {"sh", "-c", command};
    spawn.keep_stderr = false;
    auto finished = zinth_commons::process::run(spawn);
    if (!finished) {
        return std::unexpected("failed to run tokenCommand: " +
                               zinth_commons::os_error_text(finished.error()));
    }
    if (finished->signal != 0 || finished->status != 0)
        return std::unexpected("tokenCommand exited with status " + describe_end(*finished));
    return std::string(
        zinth_commons::utf8::trim_white_space(zinth_commons::utf8::lossy(finished->out)));
}

}  // namespace zinthctl::auth
