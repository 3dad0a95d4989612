// Process entry of zinthctl: one process runs one command and ends.
#include <csignal>
#include <string>
#include <vector>

#include "zinth_client/generic_node.hpp"
#include "zinth_commons/encryption.hpp"
#include "zinthctl/completion_request.hpp"
#include "zinthctl/dispatcher.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl/output.hpp"

int main(int argc, char** argv) {
    // Before anything opens a file or a socket: none may become standard output or error.
    zinthctl::open_closed_standard_descriptors();
    // Secret fields travel as the server stores them: the program never holds keys.
    zinth_commons::encryption::set_encryption_mode(zinth_commons::encryption::MODE_PASS_THROUGH);
    // Registered node kinds must be known before any node specification is read.
    zinth_client::register_builtin_generic_nodes();

    // A closed pipe must surface as a failed write (and exit status 1), not kill the process.
    std::signal(SIGPIPE, SIG_IGN);

    const zinthctl::Environment env = zinthctl::process_environment();
    if (auto status = zinthctl::answer_completion_request(env)) return *status;

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return zinthctl::run_program(args, env);
}
