// The bodies of the `config` sub-commands. Each takes its parsed values as plain arguments,
// writes results to `Console::out` and notes and prompts to `Console::err`, reads answers
// from `Console::in`, and never touches the network.
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "zinthctl_config/config_error.hpp"

namespace zinthctl::commands::config {

using zinthctl_config::ConfigError;
using Result = std::expected<void, ConfigError>;

// Writes one success line ("Context \"a\" created.") and its line feed to the stream; the
// command layer passes its coloured printer. When empty, the text is written plain.
using SuccessPrinter = std::function<void(std::ostream&, std::string_view)>;

struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    SuccessPrinter success = {};
};

// The keys of `config get` and `config set`, in the order shown in messages and completions.
inline constexpr std::array<std::string_view, 8> CONFIG_KEYS = {
    "server",      "default-tenant",     "oidc.issuer", "oidc.client-id",
    "oidc.scopes", "oidc.client-secret", "auth.token",  "auth.token-command",
};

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
