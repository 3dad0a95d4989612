#include "zinthctl_config/resolve.hpp"

#include <fmt/core.h>

namespace zinthctl_config {

std::string join_context_names(const ZinthCtlConfig& config) {
    std::string names;
    for (const auto& [name, context] : config.contexts) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

std::string context_names_display(const ZinthCtlConfig& config) {
    return config.contexts.empty() ? "<none>" : join_context_names(config);
}

std::expected<std::string, ConfigError> resolve_active_context(
    const std::optional<std::string>& context, const ZinthCtlConfig& config) {
    if (context) {
        if (config.contexts.contains(*context)) return *context;
        return std::unexpected(
            ConfigError::config(fmt::format("context '{}' not found. Available contexts: {}",
                                            *context, context_names_display(config))));
    }
    if (config.current_context) {
        if (config.contexts.contains(*config.current_context)) return *config.current_context;
        return std::unexpected(ConfigError::config(fmt::format(
            "currentContext '{}' not found in config. Run `zinthctl config use-context <name>` "
            "to fix.",
            *config.current_context)));
    }
    if (config.contexts.empty()) {
        return std::unexpected(
            ConfigError::config("no contexts configured. Run `zinthctl config init` to set up."));
    }
    if (config.contexts.size() == 1) return config.contexts.begin()->first;
    return std::unexpected(ConfigError::config(fmt::format(
        "multiple contexts exist but no active context is set. Run `zinthctl config use-context "
        "<name>`. Available: {}",
        context_names_display(config))));
}

std::expected<ResolvedContext, ConfigError> resolve_context(
    const std::optional<std::string>& context, const ZinthCtlConfig& config) {
    auto name = resolve_active_context(context, config);
    if (!name) return std::unexpected(name.error());
    const ContextConfig& settings = config.contexts.at(*name);
    return ResolvedContext{std::move(*name), &settings};
}

std::expected<std::string, ConfigError> resolve_server(const std::optional<std::string>& server,
                                                       const ContextConfig& context) {
    const std::optional<std::string>& source = server ? server : context.server;
    if (!source) {
        return std::unexpected(ConfigError::config(
            "no server configured. Set --server, ZINTHCTL_SERVER, or 'server' in "
            "~/.zinthctl/config"));
    }
    std::string url = *source;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace zinthctl_config
