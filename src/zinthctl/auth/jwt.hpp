// Reading the claims of a JSON Web Token. The signature and the expiry are never checked:
// the claims pick a default tenant and show who is signed in, nothing more.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "codec/value.hpp"
#include "zinthctl_config/config_error.hpp"

namespace zinthctl::auth {

// The payload of a JWT as a JSON value. Errors of kind Auth.
std::expected<codec::Document, zinthctl_config::ConfigError> decode_jwt_payload(
    std::string_view token);

// One claim of a decoded payload as text: a string as is, a list's strings joined by ", ",
// anything else as compact JSON; none when the payload is no map or the claim is absent or
// null.
std::optional<std::string> claim_text(codec::ValueRef payload, std::string_view claim);

// claim_text of the token's payload; none when the token does not decode.
std::optional<std::string> decode_jwt_field(std::string_view token, std::string_view claim);

// The organization claim when it names exactly one organization (a text, or a list of one
// text).
std::optional<std::string> single_organization(std::string_view token);

}  // namespace zinthctl::auth
