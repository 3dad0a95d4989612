// `zinthctl get`: lists the resources of one kind as a table, a JSON array of manifests or
// YAML manifests separated by "---", or shows one named resource as a manifest.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "zinthctl/api/client.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands::get {

// One request; `tenant` is present for the kinds that live in a tenant.
std::expected<void, CliError> run(api::ZinthClient& client, const cli::Resource& resource,
                                  const std::optional<std::string>& tenant,
                                  cli::OutputFormat output, Console& console);

}  // namespace zinthctl::commands::get
