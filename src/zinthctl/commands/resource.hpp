// What the resource commands share: the words that name a kind in messages and paths, the
// writers of printed records with their failure as a command error, and the status lines.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "zinth_commons/secret_codec.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands {

// "tenant", "data-source", "data-view", "output": a resource in prompts and status lines.
std::string_view kind_word(cli::ResourceKind kind);

// "data-sources", "data-views", "outputs": the kind's segment in history and rollback paths.
std::string_view path_segment(cli::ResourceKind kind);

// A record as indented JSON (two spaces a level); a writer failure is a serialization error.
template <class T>
std::expected<std::string, CliError> json_text(const T& value) {
    auto text = zinth_commons::encryption::checked_write_json_pretty(value);
    if (!text) return std::unexpected(CliError::serialization(std::move(text.error().message)));
    return std::move(*text);
}

// A record as YAML; a writer failure is a serialization error.
template <class T>
std::expected<std::string, CliError> yaml_text(const T& value) {
    auto text = zinth_commons::encryption::checked_write_yaml(value);
    if (!text) return std::unexpected(CliError::serialization(std::move(text.error().message)));
    return std::move(*text);
}

// A record as indented JSON for a person to read: "<serialization error>" when it cannot be
// written, which is no failure of the command.
template <class T>
std::string json_for_reading(const T& value) {
    auto text = zinth_commons::encryption::checked_write_json_pretty(value);
    return text ? std::move(*text) : std::string("<serialization error>");
}

// A status line of apply, delete and rollback: green where colour is on.
void print_success(Console& console, std::string_view message);

}  // namespace zinthctl::commands
