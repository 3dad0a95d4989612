/*
 * Decodes unpadded URL-safe base64 by shifting six-bit values into a bit buffer and taking a byte
 * out whenever eight are held.
 */
#include "zinthctl_config/base64url.hpp"

#include <fmt/core.h>

namespace zinthctl_config {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::expected<std::string, std::string> base64url_decode(std::string_view text) {
    // A remainder of 1 leaves six bits, too few for a byte; 2 or 3 give one or two bytes.
    if (text.size() % 4 == 1) {
        return std::unexpected(fmt::format("invalid length {}", text.size()));
    }
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            return std::unexpected(fmt::format("padding is not allowed (offset {})", i));
        }
        int value = sextet(text[i]);
        if (value < 0) return std::unexpected(fmt::format("invalid byte at offset {}", i));
        bits = (bits << 6) | static_cast<uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    // "QQ" decodes to "A" with four zero bits held; "QR" leaves 0001 and is refused, so no two
    // texts give the same bytes.
    if ((bits & ((1u << held) - 1)) != 0) {
        return std::unexpected(std::string("trailing bits are not zero"));
    }
    return out;
}

}  // namespace zinthctl_config
