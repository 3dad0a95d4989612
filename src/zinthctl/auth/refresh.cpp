/*
 * Both grants take the same path: to_oauth_config copies the context's OIDC section, the token
 * client sends the request through the caller's http client, and a failure becomes an Auth error
 * carrying the client's own text. Nothing is saved here, so storing refreshed credentials is left
 * to the caller.
 */
#include "zinthctl/auth/refresh.hpp"

#include "zinthctl_config/credentials.hpp"

namespace zinthctl::auth {

oidc_client::OAuthConfig to_oauth_config(const OidcConfig& oidc,
                                         std::optional<std::string> client_secret) {
    oidc_client::OAuthConfig config;
    config.client_id = oidc.client_id;
    config.issuer = oidc.issuer;
    config.client_secret = std::move(client_secret);
    config.scopes = oidc.scopes;
    return config;
}

std::expected<Credentials, ConfigError> refresh_access_token(const OidcConfig& oidc,
                                                             const std::string& refresh_token,
                                                             http::Client& client) {
    // to_oauth_config takes the secret only from its argument, so a clientSecret in the OIDC
    // section stays out of this request.
    auto granted =
        oidc_client::refresh_token(to_oauth_config(oidc, std::nullopt), client, refresh_token);
    if (!granted)
        return std::unexpected(
            ConfigError::auth("token refresh failed", granted.error().display()));
    // An issuer that rotates refresh tokens sends a new one, which has to replace the one just
    // spent.
    return Credentials{granted->access_token, granted->refresh_token.value_or(refresh_token),
                       zinthctl_config::expires_at_from(granted->expires_in)};
}

std::expected<std::string, ConfigError> client_credentials_token(const OidcConfig& oidc,
                                                                 const std::string& client_secret,
                                                                 http::Client& client) {
    auto granted =
        oidc_client::client_credentials_token(to_oauth_config(oidc, client_secret), client);
    if (!granted)
        return std::unexpected(ConfigError::auth("client credentials token exchange failed",
                                                 granted.error().display()));
    return granted->access_token;
}

}  // namespace zinthctl::auth
