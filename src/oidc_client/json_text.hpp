// Reading the JSON answers of an OIDC issuer, shared by the token client and the device flow.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.hpp"
#include "codec/value.hpp"

namespace oidc_client {

// Parses a whole answer body; the error is the JSON reader's description with its position.
std::expected<codec::Document, std::string> parse_json(std::string_view body);

// Reads an answer declared with lenient fields only: anything but an object reads as an
// answer with every member absent, and a repeated member keeps its last value.
template <class T>
T read_lenient(codec::ValueRef root) {
    if (!root.valid() || !root.is_map()) return T{};
    return codec::read<T>(root, codec::ReadContext{codec::Path::Tree}).value_or(T{});
}

// The issuer's discovery document, as far as sign-in uses it. Every member is lenient: one
// of another type counts as missing, and the caller says which one it needed.
struct DiscoveryAnswer {
    std::optional<std::string> device_authorization_endpoint;
    std::optional<std::string> token_endpoint;
};

}  // namespace oidc_client

template <>
struct codec::Schema<oidc_client::DiscoveryAnswer>
    : codec::Record<
          oidc_client::DiscoveryAnswer, "DiscoveryAnswer",
          codec::Lenient<"device_authorization_endpoint",
                         &oidc_client::DiscoveryAnswer::device_authorization_endpoint>,
          codec::Lenient<"token_endpoint", &oidc_client::DiscoveryAnswer::token_endpoint>> {};
