// Small readers over a parsed JSON answer, shared by the token client and the device flow.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "codec/value.hpp"

namespace oidc_client {

// Parses a whole answer body; the error is the JSON reader's description with its position.
std::expected<codec::Document, std::string> parse_json(std::string_view body);

// The member when the value is an object holding a string under that name.
std::optional<std::string> string_member(codec::ValueRef object, std::string_view name);

// The member when it is a whole number from 0 to the largest unsigned 64-bit value.
std::optional<uint64_t> unsigned_member(codec::ValueRef object, std::string_view name);

}  // namespace oidc_client
