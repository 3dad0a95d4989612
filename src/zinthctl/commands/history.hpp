// `zinthctl history`: the change history of a data source, data view or output, as a table,
// a JSON array or a YAML sequence, in the server's order.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "zinthctl/api/client.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands::history {

std::expected<void, CliError> run(api::ZinthClient& client, cli::ResourceKind kind,
                                  const std::string& name, const std::optional<std::string>& tenant,
                                  cli::OutputFormat output, Console& console);

}  // namespace zinthctl::commands::history
