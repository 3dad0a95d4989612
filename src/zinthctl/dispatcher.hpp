// The dispatcher: parses the command line, loads the configuration (creating the first-run
// context when it holds none) and runs exactly one command.
#pragma once

#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "zinthctl/cli/command.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl/errors.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl {

// The streams a command reads and writes.
struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// What a command that talks to the server is built from: the server's base URL without
// trailing "/" and the bearer token.
struct ClientSettings {
    std::string server;
    std::string token;
};

// Runs one parsed command line: configuration folder and file, first-run context, then the
// command. Returns the command's error unchanged.
std::expected<void, CliError> run(const cli::Cli& cli, Streams& streams);

// Resolves the active context, then the server URL, then the token; the first failure is
// returned. Yields the client settings and a copy of the context's settings.
std::expected<std::pair<ClientSettings, zinthctl_config::ContextConfig>, CliError> build_client(
    const cli::Cli& cli, const zinthctl_config::ZinthCtlConfig& config);

// No tenant for the tenants kind; otherwise the tenant option, the context's default tenant
// or the single organization of the token.
std::expected<std::optional<std::string>, CliError> resolve_tenant_for(
    const cli::Resource& resource, const std::optional<std::string>& tenant,
    const zinthctl_config::ContextConfig& context, std::string_view token, std::ostream& err);

// The resource name, or the command's missing-argument error ("delete requires a resource
// name").
std::expected<std::string, CliError> require_name(const cli::Resource& resource,
                                                  std::string_view command);

// The whole program after start-up: parse `args` (without the program name), run, print the
// report or error; yields the exit status (0 success, help or version; 1 a failed command;
// 2 a usage error).
int run_program(std::span<const std::string> args, const Environment& env);

}  // namespace zinthctl
