// Records printed as data: indented JSON and YAML texts, their writer failures as command
// errors, and the JSON and YAML output formats of the commands that print a record.
#pragma once

#include <expected>
#include <ostream>
#include <string>

#include "zinth_commons/secret_codec.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::output {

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

}  // namespace zinthctl::output
