// Strict base64: the standard alphabet with exact "=" padding, and the URL-safe alphabet
// without padding. Decoding accepts only the canonical text of some byte string: no
// whitespace, no missing or extra padding, and no set bits in the unused low bits of the
// last character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zinth_commons::base64 {

enum class Alphabet : uint8_t {
    Standard,  // A-Z a-z 0-9 + /, padded with "="
    UrlSafe,   // A-Z a-z 0-9 - _, no padding
};

// Why a text is not canonical base64. `offset` is the byte offset of the offending
// character where there is one.
struct DecodeError {
    enum class Kind : uint8_t {
        InvalidByte,        // a character outside the alphabet, or "=" before the end
        InvalidLength,      // a length no encoding produces
        InvalidLastSymbol,  // unused low bits of the last character are not zero
        InvalidPadding,     // padding missing, short, or where the alphabet has none
    };
    Kind kind;
    size_t offset = 0;

    bool operator==(const DecodeError&) const = default;
};

std::string encode(const uint8_t* data, size_t size, Alphabet alphabet = Alphabet::Standard);
std::string encode(std::string_view bytes, Alphabet alphabet = Alphabet::Standard);

std::expected<std::vector<uint8_t>, DecodeError> decode(std::string_view text,
                                                        Alphabet alphabet = Alphabet::Standard);

}  // namespace zinth_commons::base64
