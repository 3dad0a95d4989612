// OIDC discovery and the two token grants (refresh token, client credentials).
// Nothing is cached or retried; each call uses the HTTP client its caller passes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "http/client.hpp"
#include "oidc_client/auth_error.hpp"

namespace oidc_client {

struct OAuthConfig {
    std::string client_id;
    std::optional<std::string> issuer;
    std::optional<std::string> token_endpoint;
    std::optional<std::string> authorize_endpoint;
    std::optional<std::string> client_secret;  // when present: HTTP Basic client authentication
    std::optional<std::vector<std::string>> scopes;
};

struct GrantedToken {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<uint64_t> expires_in;
};

// "{issuer without trailing slashes}/.well-known/openid-configuration".
std::string discovery_url(std::string_view issuer);

std::expected<std::string, AuthError> discover_token_endpoint(std::string_view issuer,
                                                              http::Client& client);
std::expected<std::string, AuthError> resolve_token_endpoint(const OAuthConfig& config,
                                                             http::Client& client);

std::expected<GrantedToken, AuthError> refresh_token(const OAuthConfig& config,
                                                     http::Client& client,
                                                     const std::string& refresh_token);
std::expected<GrantedToken, AuthError> client_credentials_token(const OAuthConfig& config,
                                                                http::Client& client);

}  // namespace oidc_client
