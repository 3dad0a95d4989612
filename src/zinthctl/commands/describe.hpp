// `zinthctl describe`: one resource as the server keeps it, as a key and value view or as the
// whole record in JSON or YAML.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zinthctl/api/client.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands::describe {

// The key and value view: a heading, rows of key and value, and optionally a titled block of
// any number of lines.
struct View {
    std::string_view label;  // "Tenant", "DataSource", "DataView", "Output"
    std::string name;
    std::vector<std::pair<std::string_view, std::string>> rows;
    std::optional<std::pair<std::string_view, std::string>> block;
};

// The view's text:
//   DataSource: ds1
//     Tenant          t1
//   Config:
//     {
// Keys are padded to 15 columns; block lines are indented by two blanks. Names and values
// have their control characters escaped.
std::string print_describe(const View& view);

std::expected<void, CliError> run(api::ZinthClient& client, const cli::Resource& resource,
                                  const std::optional<std::string>& tenant,
                                  cli::OutputFormat output, Console& console);

}  // namespace zinthctl::commands::describe
