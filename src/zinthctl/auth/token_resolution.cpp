#include "zinthctl/auth/token_resolution.hpp"

#include <ostream>

#include "http/client.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/auth/refresh.hpp"
#include "zinthctl/auth/token_command.hpp"
#include "zinthctl_config/credentials.hpp"

namespace zinthctl::auth {
namespace {

using zinthctl_config::ConfigError;
using zinthctl_config::ContextConfig;
using zinthctl_config::Credentials;

constexpr const char* NOT_LOGGED_IN = "not logged in. Run `zinthctl login` or set --token";
constexpr const char* EXPIRED_NOTE =
    "Stored token expired. Run `zinthctl login` to re-authenticate.\n";

using Step = std::expected<std::optional<std::string>, ConfigError>;

// Valid stored credentials, or expired ones refreshed and saved. Nothing (after the notes)
// when neither works out.
Step from_stored_credentials(const std::string& context_name, const ContextConfig& context,
                             http::Client& client, std::ostream& err) {
    auto loaded = zinthctl_config::load_credentials(context_name);
    if (!loaded) return std::unexpected(loaded.error());
    if (!*loaded) return std::nullopt;
    const Credentials& stored = **loaded;
    if (!zinthctl_config::is_expired(stored)) return stored.access_token;

    if (stored.refresh_token && context.oidc) {
        auto refreshed = refresh_access_token(*context.oidc, *stored.refresh_token, client);
        if (refreshed) {
            if (auto saved = zinthctl_config::save_credentials(context_name, *refreshed); !saved)
                return std::unexpected(saved.error());
            return refreshed->access_token;
        }
        err << "Token refresh failed: " << zinth_commons::printable(refreshed.error().text())
            << "\n";
    }
    // Another invocation may have saved fresh credentials meanwhile.
    auto reloaded = zinthctl_config::load_credentials(context_name);
    if (reloaded && *reloaded && !zinthctl_config::is_expired(**reloaded))
        return (*reloaded)->access_token;
    err << EXPIRED_NOTE;
    return std::nullopt;
}

std::optional<std::string> client_secret(const ContextConfig& context, const Environment& env) {
    if (auto value = env("ZINTHCTL_CLIENT_SECRET"); value && zinth_commons::utf8::is_valid(*value))
        return value;
    return context.oidc->client_secret;
}

std::optional<std::string> from_client_credentials(const ContextConfig& context,
                                                   const Environment& env, http::Client& client,
                                                   std::ostream& err) {
    if (!context.oidc) return std::nullopt;
    auto secret = client_secret(context, env);
    if (!secret) return std::nullopt;
    auto token = client_credentials_token(*context.oidc, *secret, client);
    if (token) return *token;
    err << "Client credentials auth failed: " << zinth_commons::printable(token.error().text())
        << "\n";
    return std::nullopt;
}

std::expected<std::string, ConfigError> from_token_settings(
    const ContextConfig& context, std::optional<std::chrono::milliseconds> command_limit) {
    if (!context.auth) return std::unexpected(ConfigError::auth(NOT_LOGGED_IN, std::nullopt));
    if (context.auth->token_command) {
        auto token = run_token_command(*context.auth->token_command, command_limit);
        if (!token) return std::unexpected(ConfigError::auth(token.error(), std::nullopt));
        return *token;
    }
    if (context.auth->token) return *context.auth->token;
    return std::unexpected(ConfigError::auth(NOT_LOGGED_IN, std::nullopt));
}

}  // namespace

std::expected<std::string, ConfigError> resolve_token(
    const std::optional<std::string>& token, const std::string& context_name,
    const ContextConfig& context, const Environment& env, http::Client& client, std::ostream& err,
    std::optional<std::chrono::milliseconds> command_limit) {
    if (token) return *token;
    auto stored = from_stored_credentials(context_name, context, client, err);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return **stored;
    if (auto granted = from_client_credentials(context, env, client, err)) return *granted;
    return from_token_settings(context, command_limit);
}

}  // namespace zinthctl::auth
