// A command's session: what the command line, the environment and the configuration say a
// command talks to. It resolves, in this order and each only once, the active context, the
// server URL and the bearer token; then, on demand, the tenant. Every request of one command
// goes through the session's one http::Client, and everything the command prints goes
// through its console.
//
// Dynamic completion opens a silent session: nothing reaches standard error (notes and
// fallbacks included); the token step as a whole (requests, the context's tokenCommand), and
// each later request, is bounded by COMPLETION_STEP_LIMIT.
#pragma once

#include <chrono>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "zinthctl/api/client.hpp"
#include "zinthctl/cli/command.hpp"
#include "zinthctl/console.hpp"
#include "zinthctl/env.hpp"
#include "zinthctl/errors.hpp"
#include "zinthctl_config/config_error.hpp"
#include "zinthctl_config/types.hpp"

namespace zinthctl {

// The connection settings given on the command line or by their environment variables
// (ZINTHCTL_CONTEXT, ZINTHCTL_SERVER, ZINTHCTL_TOKEN, ZINTHCTL_TENANT).
struct ConnectionFlags {
    std::optional<std::string> context = std::nullopt;
    std::optional<std::string> server = std::nullopt;
    std::optional<std::string> token = std::nullopt;
    std::optional<std::string> tenant = std::nullopt;

    static ConnectionFlags of(const cli::Cli& cli);
};

inline constexpr std::chrono::seconds COMPLETION_STEP_LIMIT{5};

struct SessionOptions {
    // Nothing is written to the console's error stream.
    bool silent = false;
    // Limit for each network step: the token step as a whole (every request to the issuer
    // and the context's tokenCommand), and each later request (redirects included); none
    // when absent.
    std::optional<std::chrono::milliseconds> step_limit = std::nullopt;

    // What dynamic completion uses: silent, 5 seconds a step.
    static SessionOptions completion() { return {true, COMPLETION_STEP_LIMIT}; }
};

class Session {
  public:
    // Loads the configuration from its folder and creates the first-run context when it holds
    // none (the note goes to the console's error stream unless silent).
    static std::expected<Session, CliError> open(ConnectionFlags flags, Environment env,
                                                 Console console, SessionOptions options = {});

    // A session over a configuration already in memory.
    Session(zinthctl_config::ZinthCtlConfig config, ConnectionFlags flags, Environment env,
            Console console, SessionOptions options = {});
    ~Session();
    Session(Session&&) noexcept;
    Session& operator=(Session&&) = delete;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Console& console() { return console_; }
    const zinthctl_config::ZinthCtlConfig& config() const { return config_; }
    const ConnectionFlags& flags() const { return flags_; }

    // Resolves the active context, then the server, then the token; the first failure is
    // returned. Later calls answer from the first.
    std::expected<void, CliError> connect();

    // Valid after a successful connect().
    const std::string& context_name() const { return context_name_; }
    const zinthctl_config::ContextConfig& context() const { return *context_; }
    const std::string& server() const { return server_; }
    const std::string& token() const { return token_; }

    // No tenant for the tenants kind; otherwise the tenant option, the context's default
    // tenant or the token's single organization. Needs connect().
    std::expected<std::optional<std::string>, CliError> tenant_for(const cli::Resource& resource);
    // The tenant when one can be found, none otherwise (calculate). Needs connect().
    std::optional<std::string> optional_tenant();

    // The one client every request of this command goes through.
    http::Client& http() { return http_; }

    // The engine's API client on the session's server, token and HTTP client. Needs connect().
    api::ZinthClient api_client() { return api::ZinthClient(server_, token_, http_); }

  private:
    zinthctl_config::ZinthCtlConfig config_;
    ConnectionFlags flags_;
    Environment env_;
    std::unique_ptr<std::ostream> null_err_;  // where a silent session's notes go
    Console console_;
    http::Client http_;
    std::optional<std::chrono::milliseconds> step_limit_;  // bounds the token step too
    std::optional<std::expected<void, CliError>> connected_;
    std::string context_name_;
    const zinthctl_config::ContextConfig* context_ = nullptr;
    std::string server_;
    std::string token_;
};

// The option (-t/--tenant or ZINTHCTL_TENANT), else the context's defaultTenant, else the
// single organization claim of `token` (announced on `err`). Error of kind MissingArgument.
std::expected<std::string, zinthctl_config::ConfigError> resolve_tenant(
    const std::optional<std::string>& tenant, const zinthctl_config::ContextConfig& context,
    std::string_view token, std::ostream& err);

// The resource name, or the command's missing-argument error ("delete requires a resource
// name").
std::expected<std::string, CliError> require_name(const cli::Resource& resource,
                                                  std::string_view command);

// Refuses a resource name given as the empty text, which would address the kind's whole
// collection: the command's missing-argument error, as for a missing name.
std::expected<void, CliError> refuse_empty_name(const cli::Resource& resource,
                                                std::string_view command);

// Refuses a kind that keeps no history: "history is only available for data-sources,
// data-views, and outputs", the kinds that keep one named from the table of kinds.
std::expected<void, CliError> require_history(cli::ResourceKind kind, std::string_view command);

}  // namespace zinthctl
