// Which context and server a command uses. These work on values in memory; none reads or
// writes a file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl_config {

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

}  // namespace zinthctl_config
