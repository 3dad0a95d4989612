// `zinthctl config ...`: the sub-commands that read and change the configuration file and
// the credentials store. Each body takes its parsed values as plain arguments, writes results
// and success lines to `Console::out` and notes and prompts to `Console::err`, reads answers
// from `Console::in`, and never touches the network.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"
#include "zinthctl_config/config_error.hpp"

namespace zinthctl::commands::config {

using zinthctl_config::ConfigError;
using Result = std::expected<void, ConfigError>;

// Runs one parsed `config` sub-command. `context` is the global --context value (or
// ZINTHCTL_CONTEXT); only get, set, get-contexts and current-context use it.
std::expected<void, CliError> run(const cli::ConfigAction& action,
                                  const std::optional<std::string>& context, Console& console);

// The options of `config set-context`; each given one replaces its setting.
struct SetContextOptions {
    std::optional<std::string> server = std::nullopt;
    std::optional<std::string> default_tenant = std::nullopt;
    std::optional<std::string> oidc_issuer = std::nullopt;
    std::optional<std::string> oidc_client_id = std::nullopt;
    std::optional<std::string> oidc_scopes = std::nullopt;  // comma-separated
    std::optional<std::string> oidc_client_secret = std::nullopt;
};

Result init(Console& console);
Result view(Console& console);
Result path(Console& console);
Result get(Console& console, std::string_view key, const std::optional<std::string>& context);
Result set(Console& console, std::string_view key, std::string_view value,
           const std::optional<std::string>& context);
Result use_context(Console& console, std::string_view name);
Result get_contexts(Console& console, const std::optional<std::string>& context);
Result current_context(Console& console, const std::optional<std::string>& context);
Result set_context(Console& console, std::string_view name, const SetContextOptions& options);
Result delete_context(Console& console, std::string_view name);
Result rename_context(Console& console, std::string_view old_name, std::string_view new_name);

// Asks one question on `err` ("{label} [{default}]: " or "{label}: ") and reads one line:
// the trimmed answer, or the default (or "") when it is empty or input has ended.
std::expected<std::string, ConfigError> prompt(Console& console, std::string_view label,
                                               std::optional<std::string_view> default_value);

}  // namespace zinthctl::commands::config
