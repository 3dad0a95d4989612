// Which context, server and tenant a command uses, and the claims of an access token.
// All of these work on values in memory; none reads or writes a file.
#pragma once

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "codec/value.hpp"
#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl::config {

using zinthctl_config::ConfigError;
using zinthctl_config::ContextConfig;
using zinthctl_config::ZinthCtlConfig;

// The option (--context or ZINTHCTL_CONTEXT), else currentContext, else the only context.
// Errors are of kind Config.
std::expected<std::string, ConfigError> resolve_active_context(
    const std::optional<std::string>& context, const ZinthCtlConfig& config);

// Every context name in order joined by ", " ("" when there is none).
std::string join_context_names(const ZinthCtlConfig& config);

// "<none>", or every context name in order joined by ", ".
std::string context_names_display(const ZinthCtlConfig& config);

// The active context's name and its settings, which stay owned by `config`.
struct ResolvedContext {
    std::string name;
    const ContextConfig* settings;
};
std::expected<ResolvedContext, ConfigError> resolve_context(
    const std::optional<std::string>& context, const ZinthCtlConfig& config);

// The option (--server or ZINTHCTL_SERVER), else the context's server, without trailing '/'.
std::expected<std::string, ConfigError> resolve_server(const std::optional<std::string>& server,
                                                       const ContextConfig& context);

// The option (-t/--tenant or ZINTHCTL_TENANT), else the context's defaultTenant, else the
// single organization claim of `token` (announced on `err`). Error of kind MissingArgument.
std::expected<std::string, ConfigError> resolve_tenant(const std::optional<std::string>& tenant,
                                                       const ContextConfig& context,
                                                       std::string_view token, std::ostream& err);

}  // namespace zinthctl::config

namespace zinthctl::auth {

using zinthctl_config::ConfigError;

// The payload of a JWT as a JSON value. The signature and the expiry are never checked: the
// claims serve display and defaults only. Errors of kind Auth.
std::expected<codec::Document, ConfigError> decode_jwt_payload(std::string_view token);

// One claim as text: a string as is, a list's strings joined by ", ", anything else as
// compact JSON; none when the token does not decode or the claim is absent or null.
std::optional<std::string> decode_jwt_field(std::string_view token, std::string_view claim);

}  // namespace zinthctl::auth
