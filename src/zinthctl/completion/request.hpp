// The shell's dynamic completion request.
//
// Protocol between a registration script and the program (both ends are ours):
//   COMPLETE=<shell> [ZINTHCTL_COMPLETE_INDEX=<n>] <program> -- <word0> <word1> ...
// The words after "--" are the command line as the shell split it, the program name first;
// <n> is the index among them of the word under the cursor (the last word when unset).
// The answer on standard output is, for each candidate, its value and its help text, each
// ended by a NUL byte. A NUL cannot occur inside a command-line word, so no name can split
// or forge a candidate, whatever else it holds; the scripts read the answer as data and
// never let the shell evaluate it.
// Without "--", or with no word after it, the answer is the registration script for <shell>.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zinthctl/cli/command.hpp"
#include "zinthctl/completion/candidates.hpp"
#include "zinthctl/env.hpp"

namespace zinthctl::completion {

inline constexpr std::string_view COMPLETE_VARIABLE = "COMPLETE";
inline constexpr std::string_view INDEX_VARIABLE = "ZINTHCTL_COMPLETE_INDEX";

// True when COMPLETE holds anything other than the empty text or "0".
bool completion_requested(const Environment& env);

// The shell named by COMPLETE: the file name of the value without folders and extension
// ("/bin/zsh" names zsh); nothing when that is none of the five shells.
std::optional<cli::Shell> shell_named(std::string_view value);

// Bounds of one answer, far above any real list, so that a server's names cannot keep the
// shell busy: values longer than MAX_VALUE_BYTES are left out (a shortened name would name
// something else), help texts are cut to MAX_HELP_BYTES, and at most MAX_CANDIDATES are
// answered, the first in order.
inline constexpr size_t MAX_CANDIDATES = 10'000;
inline constexpr size_t MAX_VALUE_BYTES = 1'024;
inline constexpr size_t MAX_HELP_BYTES = 1'024;

// The candidates in the answer's form: value NUL help NUL, each in turn, within the bounds
// above. A value holding a NUL (which no command line could carry) is left out.
std::string encode_answer(const Candidates& candidates);

// A word as bash and fish hand it over, still quoted as typed: quotes removed and
// backslash escapes resolved, nothing expanded. An unclosed quote runs to the end.
std::string unquote_word(std::string_view word);

// When a completion request is pending, answers it on standard output and yields the exit
// status (0 answered; 2 unknown shell or answer not written, with a message on standard
// error); otherwise nothing, and start-up goes on. Removes COMPLETE and the index variable
// from the process environment before any completer runs. `args` is the whole argument list,
// program name first.
std::optional<int> answer_completion_request(std::span<const std::string> args,
                                             const Environment& env);

}  // namespace zinthctl::completion
