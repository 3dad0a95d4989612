// The shell's dynamic completion request, signalled by the COMPLETE environment variable.
#pragma once

#include <optional>

#include "zinthctl/env.hpp"

namespace zinthctl {

// True when COMPLETE holds anything other than the empty text or "0".
bool completion_requested(const Environment& env);

// When a completion request is pending, answers it and yields the exit status; otherwise
// nothing, and start-up goes on. Answering is not part of this build yet: a request is
// refused on standard error with status 2, the status of a failed completion.
std::optional<int> answer_completion_request(const Environment& env);

}  // namespace zinthctl
