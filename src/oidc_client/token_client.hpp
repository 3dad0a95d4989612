// OIDC discovery and the two token grants (refresh token, client credentials).
// Nothing is cached or retried; each call uses the HTTP client its caller passes.
#pragma once

#include <chrono>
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

// A token is sent in a header and stored as a line of the credentials file, so one holding a
// control character cannot be used: the fault names the member that holds it ("access_token
// holds a control character"), or is absent when both tokens are usable.
std::optional<std::string> token_fault(std::string_view access_token,
                                       const std::optional<std::string>& refresh_token);

// "{issuer without trailing slashes}/.well-known/openid-configuration".
std::string discovery_url(std::string_view issuer);

// Discovery documents and token answers are a few kilobytes; anything beyond this bound is
// refused rather than read into memory.
inline constexpr size_t MAX_ANSWER_BYTES = size_t(1) << 20;

// The most one request to the issuer may take, redirects included. A token refresh runs
// while the configuration folder's lock is held, and an issuer that trickles its answer must
// not keep other commands waiting for long.
inline constexpr std::chrono::seconds ISSUER_REQUEST_TIMEOUT{15};

// GET and form POST for OIDC requests: as http::Client's, with the answer bounded by
// MAX_ANSWER_BYTES and the time by `limit`; a redirect to another origin never takes the
// form along.
std::expected<http::Response, http::HttpError> get(
    http::Client& client, std::string url,
    std::chrono::milliseconds limit = ISSUER_REQUEST_TIMEOUT);
std::expected<http::Response, http::HttpError> post_form(
    http::Client& client, std::string url, const http::FormFields& fields,
    std::vector<http::Header> headers = {},
    std::chrono::milliseconds limit = ISSUER_REQUEST_TIMEOUT);

// An endpoint that discovery on an https issuer named must be https too: credentials and
// tokens never travel in clear text because a discovery document said so. The error names
// the endpoint (without user-info).
std::expected<void, std::string> check_discovered_endpoint(std::string_view issuer,
                                                           std::string_view name,
                                                           std::string_view endpoint);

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
