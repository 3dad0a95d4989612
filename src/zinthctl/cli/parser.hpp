// The table-driven parser engine: turns the words of a command line into the values each
// command level received, or into a report (help, version or usage error) that ends the
// program with its exit status.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zinthctl/cli/table.hpp"
#include "zinthctl/env.hpp"

namespace zinthctl::cli {

// What the parser prints instead of handing back values: help or version (standard output,
// status 0) or a usage error (standard error, status 2).
struct ParseReport {
    std::string text;
    int status = 2;

    bool to_stdout() const { return status == 0; }
};

// One command level of the chosen path: root first, then each sub-command word.
struct ParsedLevel {
    const CommandSpec* spec = nullptr;
    // Values by argument id: those given on the command line, then environment fallbacks and
    // defaults of the level's own (non-global) arguments. A flag holds one empty text.
    std::map<std::string_view, std::vector<std::string>> values;
};

struct ParsedLine {
    std::vector<ParsedLevel> levels;
    // The value of each global option id: the one given deepest on the command line, else its
    // environment variable, else its default. Shared by every level.
    std::map<std::string_view, std::string> globals;

    // The value of `id` at `level`: the value of the level's own (non-global) argument, else
    // the shared global value.
    std::optional<std::string> value(size_t level, std::string_view id) const;
    std::vector<std::string> all_values(size_t level, std::string_view id) const;
    bool flag(size_t level, std::string_view id) const;
};

// Parses `words` (the arguments after the program name) against `root`. `root` must outlive
// the result.
std::expected<ParsedLine, ParseReport> parse_words(const CommandSpec& root,
                                                   std::span<const std::string> words,
                                                   const Environment& env);

}  // namespace zinthctl::cli
