// `zinthctl apply`: creates or updates resources from a file of YAML manifests, in file order,
// after every document has been read; with a dry run, lists what it would do and sends nothing.
#pragma once

#include <expected>
#include <string>

#include "zinthctl/api/client.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands::apply {

// `file` is a path, or "-" for standard input (the console's). The first failure ends the
// command; manifests before it stay applied.
std::expected<void, CliError> run(api::ZinthClient& client, const std::string& file, bool dry_run,
                                  Console& console);

}  // namespace zinthctl::commands::apply
