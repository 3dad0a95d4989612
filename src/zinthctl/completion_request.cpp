/*
 * Tests COMPLETE through the passed environment lookup: unset, empty and "0" give no status, while
 * another value prints one error and returns 2.
 */
#include "zinthctl/completion_request.hpp"

#include <iostream>

namespace zinthctl {

bool completion_requested(const Environment& env) {
    const auto value = env("COMPLETE");
    return value && !value->empty() && *value != "0";
}

std::optional<int> answer_completion_request(const Environment& env) {
    if (!completion_requested(env)) return std::nullopt;
    std::cerr << "error: dynamic shell completion is not available in this build yet\n";
    return 2;
}

}  // namespace zinthctl
