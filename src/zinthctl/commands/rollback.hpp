// `zinthctl rollback`: asks the server to restore a data source, data view or output to an
// entry of its history, and shows the server's answer.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "zinth_commons/uuid.hpp"
#include "zinthctl/api/client.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands::rollback {

std::expected<void, CliError> run(api::ZinthClient& client, cli::ResourceKind kind,
                                  const std::string& name, const std::optional<std::string>& tenant,
                                  const zinth_commons::Uuid& history_id, Console& console);

}  // namespace zinthctl::commands::rollback
