// Unsigned test tokens, shared by the stand-in issuer and the tests that read its tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oidc_issuer {

// Base64 without padding, in the URL-safe alphabet or the standard one (then padded).
inline std::string base64(std::string_view bytes, bool url) {
    const char* alphabet = url ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                               : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 63];
        }
    }
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
    if (!url)
        while (out.size() % 4 != 0) out += '=';
    return out;
}

// "header.payload.signature": {"alg":"none","typ":"JWT"}, the payload, a dummy signature.
inline std::string unsigned_jwt(std::string_view payload_json) {
    return base64(R"({"alg":"none","typ":"JWT"})", true) + "." + base64(payload_json, true) +
           ".c2lnbmF0dXJl";
}

}  // namespace oidc_issuer
