// Process entry of zinthctl: one process runs one command and ends.
#include <csignal>
#include <span>
#include <string>
#include <vector>

#include "zinth_client/generic_node.hpp"
#include "zinth_commons/encryption.hpp"
#include "zinthctl/completion/request.hpp"
#include "zinthctl/dispatcher.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl/output/output.hpp"

int main(int argc, char** argv) {
    // Before anything opens a file or a socket: none may become standard output or error.
    zinthctl::output::open_closed_standard_descriptors();
    // Secret fields travel as the server stores them: the program never holds keys.
    zinth_commons::encryption::set_encryption_mode(zinth_commons::encryption::MODE_PASS_THROUGH);
    // Registered node kinds must be known before any node spec is read.
    zinth_client::register_builtin_generic_nodes();

    // A closed pipe must surface as a failed write (and exit status 1), not kill the process.
    std::signal(SIGPIPE, SIG_IGN);

    const zinthctl::Environment env = zinthctl::process_environment();
    const std::vector<std::string> all_args(argv, argv + argc);
    // A shell's completion request is answered before anything reads the configuration.
    if (auto status = zinthctl::completion::answer_completion_request(all_args, env)) {
        return *status;
    }

    const std::span<const std::string> args = std::span(all_args).subspan(all_args.empty() ? 0 : 1);
    return zinthctl::run_program(args, env);
}
