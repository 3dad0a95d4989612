// Strict base64 with the URL-safe alphabet and no padding, as JWT parts are written.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zinthctl_config {

// The decoded bytes, or a description of what is wrong (never the input itself): a '=',
// a character outside the alphabet, an impossible length, or non-zero left-over bits.
std::expected<std::string, std::string> base64url_decode(std::string_view text);

}  // namespace zinthctl_config
