// Small text helpers of the command-line parser: similarity for tips, UTF-8 checks.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zinth_commons/uuid.hpp"

namespace zinthctl::cli {

// Jaro similarity of two byte strings, in [0, 1].
double jaro(std::string_view a, std::string_view b);

// Similarity above which a candidate is offered as a tip.
inline constexpr double TIP_THRESHOLD = 0.7;

// The candidate most similar to `word` when its similarity exceeds TIP_THRESHOLD; the first in
// the given order wins a tie.
std::optional<std::string_view> closest(std::string_view word,
                                        std::span<const std::string_view> candidates);

bool is_valid_utf8(std::string_view text);

// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// UUIDs of the command line (rollback --to) are the shared ones.
using zinth_commons::parse_uuid;
using zinth_commons::Uuid;

}  // namespace zinthctl::cli
