// What the resource commands share: the words that name a kind in messages and paths, the
// writers of printed records with their failure as a command error, and the status lines.
#pragma once

#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "zinth_commons/secret_codec.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"
#include "zinthctl/output/tables.hpp"

namespace zinthctl::commands {

// "tenant", "data-source", "data-view", "output": a resource in prompts and status lines.
std::string_view kind_word(cli::ResourceKind kind);

// "data-sources", "data-views", "outputs": the kind's segment in history and rollback paths
// (the command line's word for the kind).
std::string_view kind_path(cli::ResourceKind kind);

// Whether the engine answered 404 Not Found.
bool is_not_found(const CliError& error);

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

// Prints a record (or a list of them) in the JSON or YAML output format: indented JSON and a
// line break, or the YAML text as written. Yields false, printing nothing, for the table format.
template <class T>
std::expected<bool, CliError> print_as_data(const T& value, cli::OutputFormat format,
                                            Console& console) {
    if (format == cli::OutputFormat::Table) return false;
    auto text = format == cli::OutputFormat::Json ? json_text(value) : yaml_text(value);
    if (!text) return std::unexpected(text.error());
    console.out << *text;
    if (format == cli::OutputFormat::Json) console.out << '\n';
    return true;
}

// The table of the rows and a line break, or "No resources found." when there are none.
template <class Row>
void print_table(const std::vector<Row>& rows, Console& console) {
    if (rows.empty()) {
        console.out << "No resources found.\n";
        return;
    }
    console.out << output::render_rows(rows) << '\n';
}

// A status line of apply, delete and rollback: green where colour is on.
void print_success(Console& console, std::string_view message);

}  // namespace zinthctl::commands
