// Runs one `config` sub-command with the configuration store's command bodies.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "zinthctl/cli/command.hpp"
#include "zinthctl/dispatcher.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl {

// `context` is the global --context value (or ZINTHCTL_CONTEXT); only get, set, get-contexts
// and current-context receive it.
std::expected<void, CliError> run_config_action(const cli::ConfigAction& action,
                                                const std::optional<std::string>& context,
                                                Streams& streams);

}  // namespace zinthctl
