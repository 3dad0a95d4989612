// `zinthctl login`: signs the user in to one context with the device authorization flow and
// stores the tokens as that context's credentials.
#pragma once

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>

#include "zinthctl/auth/device_flow.hpp"
#include "zinthctl/errors.hpp"
#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl {
class Session;
}

namespace zinthctl::commands::login {

// The command: signs in to the session's --context (or the current context) and reports on
// the session's console.
std::expected<void, CliError> run(Session& session);

// `context` is the --context value (or ZINTHCTL_CONTEXT); requests to the issuer go through
// `client`. The instructions and the result line go to `out`, a wait for the configuration
// folder's lock is noted on `err`. The older single credentials file is migrated before the
// flow starts, so that a completed sign-in can be saved; it is saved only when the context
// still signs in with the same issuer and client id by then.
std::expected<void, zinthctl_config::ConfigError> run(const zinthctl_config::ZinthCtlConfig& config,
                                                      const std::optional<std::string>& context,
                                                      http::Client& client, std::ostream& out,
                                                      std::ostream& err,
                                                      const auth::FlowClock& clock = {});

}  // namespace zinthctl::commands::login
