#include "zinthctl_config/resolve.hpp"

#include <ostream>

#include <fmt/core.h>

#include "zinth_commons/terminal_text.hpp"

namespace zinthctl::config {
namespace {

// The organization claim when it names exactly one organization.
std::optional<std::string> single_organization(std::string_view token) {
    auto payload = zinthctl::auth::decode_jwt_payload(token);
    if (!payload || !payload->root().is_map()) return std::nullopt;
    codec::ValueRef claim = payload->root().find("organization");
    if (!claim.valid()) return std::nullopt;
    if (claim.is_text()) return std::string(claim.as_text());
    if (claim.is_list() && claim.size() == 1) {
        codec::ValueRef only = *claim.items().begin();
        if (only.is_text()) return std::string(only.as_text());
    }
    return std::nullopt;
}

}  // namespace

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

std::expected<std::string, ConfigError> resolve_tenant(const std::optional<std::string>& tenant,
                                                       const ContextConfig& context,
                                                       std::string_view token, std::ostream& err) {
    if (tenant) return *tenant;
    if (context.default_tenant) return *context.default_tenant;
    if (auto organization = single_organization(token)) {
        err << "Using tenant '" << zinth_commons::printable(*organization)
            << "' from JWT (single organization)\n";
        err.flush();
        return std::move(*organization);
    }
    return std::unexpected(ConfigError::missing_argument(
        "tenant is required. Use -t/--tenant or set 'defaultTenant' in ~/.zinthctl/config"));
}

}  // namespace zinthctl::config
