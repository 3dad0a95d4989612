// Small text helpers of the command-line parser: similarity for tips, UUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zinthctl::cli {

// Jaro similarity of two byte strings, in [0, 1].
double jaro(std::string_view a, std::string_view b);

// Similarity above which a candidate is offered as a tip.
inline constexpr double TIP_THRESHOLD = 0.7;

// The candidate most similar to `word` when its similarity exceeds TIP_THRESHOLD; the first in
// the given order wins a tie.
std::optional<std::string_view> closest(std::string_view word,
                                        std::span<const std::string_view> candidates);

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // Lower-case hyphenated form, 8-4-4-4-12.
    std::string to_string() const;
    bool operator==(const Uuid&) const = default;
};

// Reads 32 hex digits, the hyphenated form, that form in braces, or that form behind
// "urn:uuid:"; digits in either case.
std::optional<Uuid> parse_uuid(std::string_view text);

}  // namespace zinthctl::cli
