// `zinthctl whoami`: the identity held in the access token, read from its claims only.
#pragma once

#include <chrono>
#include <expected>
#include <iosfwd>
#include <string_view>

#include "zinthctl/errors.hpp"
#include "zinthctl_config/config_error.hpp"

namespace zinthctl {
class Session;
}

namespace zinthctl::commands::whoami {

// The command: connects the session, then prints the claims of its token to the console.
std::expected<void, CliError> run(Session& session);

// Prints subject, issuer, roles, organizations and the expiry line to `out`. Fails (printing
// nothing) only when the token is not a decodable JWT.
std::expected<void, zinthctl_config::ConfigError> run(
    std::string_view token, std::ostream& out,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace zinthctl::commands::whoami
