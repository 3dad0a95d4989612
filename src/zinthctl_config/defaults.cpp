/*
 * Builds a context from the default server and OIDC constants, and tests names for use as one path
 * component.
 */
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl_config {

ContextConfig default_context() {
    ContextConfig context;
    context.server = std::string(DEFAULT_SERVER_URL);
    context.oidc = OidcConfig{
        .issuer = std::string(DEFAULT_OIDC_ISSUER),
        .client_id = std::string(DEFAULT_OIDC_CLIENT_ID),
        .scopes = std::nullopt,
        .client_secret = std::nullopt,
    };
    return context;
}

bool is_fit_context_name(std::string_view name) {
    // The length 2 keeps the NUL in the searched set; without it the literal would end at "/".
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace zinthctl_config
