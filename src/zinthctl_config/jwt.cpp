// Reading the claims of a JSON Web Token. The signature is never checked: the claims only
// pick a default tenant and show who is signed in.
#include <fmt/core.h>

#include "codec/json.hpp"
#include "zinthctl_config/base64url.hpp"
#include "zinthctl_config/resolve.hpp"

namespace zinthctl::auth {
namespace {

std::string strings_of(codec::ValueRef list) {
    std::string joined;
    bool first = true;
    for (codec::ValueRef item : list.items()) {
        if (!item.is_text()) continue;
        if (!first) joined += ", ";
        joined += item.as_text();
        first = false;
    }
    return joined;
}

}  // namespace

std::expected<codec::Document, ConfigError> decode_jwt_payload(std::string_view token) {
    size_t first_dot = token.find('.');
    size_t second_dot =
        first_dot == std::string_view::npos ? first_dot : token.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos ||
        token.find('.', second_dot + 1) != std::string_view::npos) {
        return std::unexpected(ConfigError::auth("invalid JWT format", std::nullopt));
    }
    auto bytes =
        zinthctl_config::base64url_decode(token.substr(first_dot + 1, second_dot - first_dot - 1));
    if (!bytes) {
        return std::unexpected(ConfigError::auth(
            fmt::format("failed to decode JWT payload: {}", bytes.error()), std::nullopt));
    }
    codec::Document payload;
    codec::TextError error;
    if (!codec::read_json(std::move(*bytes), payload, error)) {
        return std::unexpected(ConfigError::auth(
            fmt::format("failed to parse JWT payload: {}", error.describe()), std::nullopt));
    }
    return payload;
}

std::optional<std::string> decode_jwt_field(std::string_view token, std::string_view claim) {
    auto payload = decode_jwt_payload(token);
    if (!payload || !payload->root().is_map()) return std::nullopt;
    codec::ValueRef value = payload->root().find(claim);
    if (!value.valid() || value.is_null()) return std::nullopt;
    if (value.is_text()) return std::string(value.as_text());
    if (value.is_list()) return strings_of(value);
    return codec::to_json(value);
}

}  // namespace zinthctl::auth
