// Which bearer token a command sends for the active context.
#pragma once

#include <chrono>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>

#include "http/client.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl::auth {

// Tries, in order: the token given on the command line; the context's stored credentials
// (refreshed and saved when expired); the client-credentials grant (secret from
// ZINTHCTL_CLIENT_SECRET in `env`, else the context's clientSecret); the context's
// tokenCommand, else its static token. Requests to the issuer go through `client`. Falling
// back from a failed source writes a note to `err`. Failures are of the Auth kind except
// those of the credentials store, which keep their own.
//
// Expired credentials are refreshed under the configuration folder's lock, read again once
// it is held: of two commands refreshing at once, the second uses what the first saved and
// never sends the refresh token the first has just spent (an issuer that detects reuse would
// revoke the whole sign-in).
//
// A `deadline` bounds the whole resolution: waiting for the lock, every request to the issuer
// and the tokenCommand's run. Once it has passed, a source that failed ends the resolution
// with an error instead of falling back to the next one. Without one, nothing is bounded.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;
std::expected<std::string, zinthctl_config::ConfigError> resolve_token(
    const std::optional<std::string>& token, const std::string& context_name,
    const zinthctl_config::ContextConfig& context, const Environment& env, http::Client& client,
    std::ostream& err, Deadline deadline = std::nullopt);

}  // namespace zinthctl::auth
