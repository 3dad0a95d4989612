// What completion offers for one word, and the completers that work from local data only:
// fixed value lists, file paths, context names and configuration keys.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zinthctl_config/types.hpp"

namespace zinthctl::completion {

// One offered word, with a help text for shells that show descriptions (empty: none).
struct Candidate {
    std::string value;
    std::string help;

    bool operator==(const Candidate&) const = default;
};

using Candidates = std::vector<Candidate>;

// A completer's word must be UTF-8 text; anything else offers nothing.
bool usable_word(std::string_view word);

// Keeps the names that begin with `word`, byte for byte, in their given order.
Candidates matching(std::span<const std::string_view> names, std::string_view word);

// The keys of `config set`, in table order.
Candidates complete_config_keys(std::string_view word);

// The context names of `config` in the configuration's (ascending byte) order.
Candidates context_names_of(const zinthctl_config::ZinthCtlConfig& config, std::string_view word);

// The context names of the configuration file; nothing when it cannot be located or read.
// Reads only: a missing file stays missing.
Candidates complete_context_names(std::string_view word);

// Paths that continue `word`: entries of the folder the word names (the current folder when
// it names none) whose name begins with the rest of the word. Folders end in "/" so that the
// user can go on typing; hidden entries only when the rest begins with ".". `base` is the
// folder a relative word is taken from. With `offer_stdin`, the empty word also offers "-".
Candidates complete_paths(std::string_view word, const std::filesystem::path& base,
                          bool offer_stdin);

}  // namespace zinthctl::completion
