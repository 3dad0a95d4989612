// A bound on the flow nesting of YAML text, checked before the text is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace codec::detail {

inline constexpr size_t NO_DEEP_FLOW = static_cast<size_t>(-1);

// The offset of the first "[" or "{" that opens a flow collection nested deeper than
// `max_depth`, or NO_DEEP_FLOW. Brackets inside quoted scalars, block scalars, comments and
// block-context plain scalars are not counted, so a document within the bound is never
// refused; the reader's own depth check stays the exact one.
size_t find_deep_flow(std::string_view text, uint32_t max_depth);

}  // namespace codec::detail
