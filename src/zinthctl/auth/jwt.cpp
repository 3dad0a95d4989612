/*
 * Reads claims from a JWT's payload, its middle segment, which is decoded from base64url and
 * parsed as JSON. The signature segment is not examined, so results show only what the token
 * states. decode_jwt_payload explains its failures, while the functions returning optionals reduce
 * them to none.
 */
#include "zinthctl/auth/jwt.hpp"

#include <fmt/core.h>

#include "codec/json.hpp"
#include "zinth_commons/base64.hpp"

namespace zinthctl::auth {
namespace {

using zinthctl_config::ConfigError;

// Why a payload is not canonical unpadded base64url, in words.
std::string base64_problem(const zinth_commons::base64::DecodeError& error, std::string_view text) {
    using Kind = zinth_commons::base64::DecodeError::Kind;
    // Four symbols carry three bytes, so a single one left over holds 6 bits, less than a byte: no
    // text of length 5 can be valid.
    if (text.size() % 4 == 1) return fmt::format("invalid length {}", text.size());
    if (size_t pad = text.find('='); pad != std::string_view::npos)
        return fmt::format("padding is not allowed (offset {})", pad);
    if (error.kind == Kind::InvalidLastSymbol) return "trailing bits are not zero";
    return fmt::format("invalid byte at offset {}", error.offset);
}

std::string strings_of(codec::ValueRef list) {
    // Items that are not text are skipped: ["a", 1, "b"] gives "a, b". The flag, unlike a test for
    // empty `joined`, keeps the separator after an empty first item.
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
    // Exactly two dots are required, so a token of five segments is refused as well.
    if (second_dot == std::string_view::npos ||
        token.find('.', second_dot + 1) != std::string_view::npos) {
        return std::unexpected(ConfigError::auth("invalid JWT format", std::nullopt));
    }
    // For "ab.cde.f" the dots are at 2 and 6, giving 3 characters from offset 3.
    std::string_view encoded = token.substr(first_dot + 1, second_dot - first_dot - 1);
    auto bytes = zinth_commons::base64::decode(encoded, zinth_commons::base64::Alphabet::UrlSafe);
    if (!bytes) {
        return std::unexpected(ConfigError::auth(
            fmt::format("failed to decode JWT payload: {}", base64_problem(bytes.error(), encoded)),
            std::nullopt));
    }
    codec::Document payload;
    codec::TextError error;
    if (!codec::read_json(std::string(bytes->begin(), bytes->end()), payload, error)) {
        return std::unexpected(ConfigError::auth(
            fmt::format("failed to parse JWT payload: {}", error.describe()), std::nullopt));
    }
    // The root may be something other than an object; those who look up claims test for that.
    return payload;
}

std::optional<std::string> decode_jwt_field(std::string_view token, std::string_view claim) {
    auto payload = decode_jwt_payload(token);
    if (!payload) return std::nullopt;
    return claim_text(payload->root(), claim);
}

// An absent or null claim gives none. Text comes back bare and a list as its joined texts, while
// other values become JSON, so true gives "true".
std::optional<std::string> claim_text(codec::ValueRef payload, std::string_view claim) {
    if (!payload.is_map()) return std::nullopt;
    codec::ValueRef value = payload.find(claim);
    if (!value.valid() || value.is_null()) return std::nullopt;
    if (value.is_text()) return std::string(value.as_text());
    if (value.is_list()) return strings_of(value);
    return codec::to_json(value);
}

// Stricter than claim_text: ["a"] gives "a", but an empty list, ["a", "b"] or an object gives
// none, as no single organization follows from them.
std::optional<std::string> single_organization(std::string_view token) {
    auto payload = decode_jwt_payload(token);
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

}  // namespace zinthctl::auth
