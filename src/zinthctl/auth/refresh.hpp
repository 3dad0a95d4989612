// The two token operations that token resolution runs, on top of the OIDC token client:
// they build the client's settings from a context's OIDC section and wrap failures into the
// configuration layer's error.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "http/client.hpp"
#include "oidc_client/token_client.hpp"
#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl::auth {

using zinthctl_config::ConfigError;
using zinthctl_config::Credentials;
using zinthctl_config::OidcConfig;

// The issuer is always set, so every grant reads the discovery document first.
oidc_client::OAuthConfig to_oauth_config(const OidcConfig& oidc,
                                         std::optional<std::string> client_secret);

// Refresh grant without a client secret. Keeps the old refresh token when the answer has
// none; the expiry counts from now (3600 seconds when the answer gives no lifetime).
std::expected<Credentials, ConfigError> refresh_access_token(const OidcConfig& oidc,
                                                             const std::string& refresh_token,
                                                             http::Client& client);

// Client-credentials grant with HTTP Basic authentication; the access token only.
std::expected<std::string, ConfigError> client_credentials_token(const OidcConfig& oidc,
                                                                 const std::string& client_secret,
                                                                 http::Client& client);

}  // namespace zinthctl::auth
