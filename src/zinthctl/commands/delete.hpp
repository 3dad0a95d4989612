// `zinthctl delete`: removes one resource after the user confirms with "y" (or at once with
// --yes). A resource the server does not know counts as deleted already.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "zinthctl/api/client.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands::delete_ {

// The prompt goes to the console's error stream and the answer is one line of its input.
std::expected<void, CliError> run(api::ZinthClient& client, cli::ResourceKind kind,
                                  const std::string& name, const std::optional<std::string>& tenant,
                                  bool yes, Console& console);

// Whether an answer line confirms: exactly "y" or "Y" once surrounding white space is removed.
bool confirms(std::string_view answer);

}  // namespace zinthctl::commands::delete_
