// The dynamic completion engine: finds the argument under the cursor by walking the typed
// words through the command table, and offers sub-commands, options, the values of a value
// list, or what the argument's completer gives.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "zinthctl/cli/table.hpp"
#include "zinthctl/completion/candidates.hpp"

namespace zinthctl::completion {

// Answers a named completer of the table (context names, files, ...) for one word.
using ValueCompleter = std::function<Candidates(cli::Completer, std::string_view word)>;

// Candidates for `words[index]` (the empty word when `index` is past the end). `words[0]`
// is the program name; the words before `index` decide the command level. An option value
// typed as `--name=value` is completed as a whole word: the candidates keep `--name=`.
Candidates complete_words(const cli::CommandSpec& root, std::span<const std::string> words,
                          size_t index, const ValueCompleter& values);

}  // namespace zinthctl::completion
