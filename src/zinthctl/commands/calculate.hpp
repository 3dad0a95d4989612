// `zinthctl calculate`: runs one calculation from a JSON or YAML file, with parameters from a
// parameter file and --set values and an optional target override, and prints the server's
// result unchanged in the chosen format. On a terminal, a text result has its control
// characters but line feeds and tabs escaped, and Parquet bytes are refused.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_types/declarations.hpp"
#include "zinthctl/api/client.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::commands::calculate {

std::expected<void, CliError> run(api::ZinthClient& client, const cli::Command::Calculate& args,
                                  const std::optional<std::string>& tenant, Console& console);

// The request of the calculation file: standard input for "-" (JSON tried before YAML), YAML
// for a path ending in ".yaml" or ".yml", JSON otherwise. `text_size`, when given, gets the
// size of the text read.
std::expected<api_types::SingleCalculationRequest, CliError> read_request(
    const std::string& file, std::istream& in, size_t* text_size = nullptr);

// Sets the parameters of the parameter file, then each "key=value" in order; a value that is
// one JSON value is that value, any other text is the text.
std::expected<void, CliError> merge_params(api_types::CalculationParams& params,
                                           const std::optional<std::string>& params_file,
                                           const std::vector<std::string>& sets);

// The "Accept" value that asks the server for the result format.
std::string_view accept_of(cli::ResultFormat format);

}  // namespace zinthctl::commands::calculate
