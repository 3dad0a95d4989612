// 128-bit identifiers: read from their four usual text forms, written lower-case hyphenated.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zinth_commons {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // The 36-character hyphenated form (8-4-4-4-12) in lower-case hex.
    std::string to_string() const;
    auto operator<=>(const Uuid&) const = default;
};

// Reads 32 hex digits, the hyphenated form, that form between "{" and "}", or that form
// behind "urn:uuid:" (lower case); hex digits in either case. The forms are told apart by
// length. The error describes the fault, for example
// "invalid character: expected [0-9a-fA-F], found `g` at 1".
std::expected<Uuid, std::string> parse_uuid(std::string_view text);

}  // namespace zinth_commons
