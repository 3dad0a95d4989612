#include "zinthctl/dispatcher.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <iostream>
#include <variant>

#include "zinthctl/auth/token_resolution.hpp"
#include "zinthctl/commands/login.hpp"
#include "zinthctl/commands/whoami.hpp"
#include "zinthctl/completion/generate.hpp"
#include "zinthctl/config_commands.hpp"
#include "zinthctl/fd_stream.hpp"
#include "zinthctl/output.hpp"
#include "zinthctl_config/resolve.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl {

using cli::Cli;
using cli::Command;
using zinthctl_config::ContextConfig;
using zinthctl_config::ZinthCtlConfig;

namespace {

template <typename T>
std::expected<T, CliError> converted(std::expected<T, zinthctl_config::ConfigError> result) {
    if (!result) return std::unexpected(CliError::from_config(result.error()));
    return std::move(*result);
}

// The failure of a command whose body is not part of this build yet.
CliError not_available(std::string_view command) {
    return CliError::io(fmt::format("`zinthctl {}` is not available in this build yet", command));
}

std::expected<std::string, CliError> resolve_token(const std::optional<std::string>& token,
                                                   std::string_view context_name,
                                                   const ContextConfig& context) {
    return converted(config::resolve_token(token, std::string(context_name), context, std::cerr));
}

// How a server command finds its tenant, after the client and its own argument check.
enum class TenantStep {
    None,      // no tenant
    ByKind,    // resolve_tenant_for: none for tenants, required for the other kinds
    Optional,  // resolve_tenant, a failure ignored (calculate)
};

// The steps every server command takes before its body: the client, then its own argument
// check, then the tenant, each only when the one before succeeded.
struct ServerCommand {
    std::string_view word;
    std::optional<cli::Resource> resource;  // for the kinds below get, describe, ...
    bool needs_name = false;
    TenantStep tenant = TenantStep::None;
};

std::expected<std::optional<std::string>, CliError> tenant_for(const ServerCommand& command,
                                                               const Cli& cli,
                                                               const ClientSettings& settings,
                                                               const ContextConfig& context,
                                                               std::ostream& err) {
    switch (command.tenant) {
        case TenantStep::None:
            return std::nullopt;
        case TenantStep::ByKind:
            return resolve_tenant_for(*command.resource, cli.tenant, context, settings.token, err);
        case TenantStep::Optional: {
            auto tenant = config::resolve_tenant(cli.tenant, context, settings.token, err);
            if (!tenant) return std::nullopt;
            return std::optional<std::string>(std::move(*tenant));
        }
    }
    return std::nullopt;
}

std::expected<void, CliError> run_server_command(const ServerCommand& command, const Cli& cli,
                                                 const ZinthCtlConfig& config, Streams& streams) {
    auto client = build_client(cli, config);
    if (!client) return std::unexpected(client.error());
    const auto& [settings, context] = *client;
    if (command.needs_name) {
        if (auto name = require_name(*command.resource, command.word); !name) {
            return std::unexpected(name.error());
        }
    }
    auto tenant = tenant_for(command, cli, settings, context, streams.err);
    if (!tenant) return std::unexpected(tenant.error());
    return std::unexpected(not_available(command.word));
}

class Dispatch {
  public:
    Dispatch(const Cli& cli, const ZinthCtlConfig& config, Streams& streams)
        : cli_(cli), config_(config), streams_(streams) {}

    std::expected<void, CliError> operator()(const Command::Get& get) const {
        return server({"get", get.resource, false, TenantStep::ByKind});
    }
    std::expected<void, CliError> operator()(const Command::Describe& describe) const {
        return server({"describe", describe.resource, true, TenantStep::ByKind});
    }
    std::expected<void, CliError> operator()(const Command::Apply&) const {
        return server({"apply", std::nullopt, false, TenantStep::None});
    }
    std::expected<void, CliError> operator()(const Command::Delete& del) const {
        return server({"delete", del.resource, true, TenantStep::ByKind});
    }
    std::expected<void, CliError> operator()(const Command::History& history) const {
        return server({"history", history.resource, true, TenantStep::ByKind});
    }
    std::expected<void, CliError> operator()(const Command::Rollback& rollback) const {
        return server({"rollback", rollback.resource, true, TenantStep::ByKind});
    }
    std::expected<void, CliError> operator()(const Command::Config& config) const {
        return run_config_action(config.action, cli_.context, streams_);
    }
    std::expected<void, CliError> operator()(const Command::Login&) const {
        auto done = commands::login::run(config_, cli_.context, streams_.out);
        if (!done) return std::unexpected(CliError::from_config(done.error()));
        return {};
    }
    std::expected<void, CliError> operator()(const Command::Whoami&) const {
        auto client = build_client(cli_, config_);
        if (!client) return std::unexpected(client.error());
        auto done = commands::whoami::run(client->first.token, streams_.out);
        if (!done) return std::unexpected(CliError::from_config(done.error()));
        return {};
    }
    std::expected<void, CliError> operator()(const Command::Calculate&) const {
        return server({"calculate", std::nullopt, false, TenantStep::Optional});
    }
    std::expected<void, CliError> operator()(const Command::Completions& completions) const {
        return completion::generate_completions(completions.shell);
    }

  private:
    std::expected<void, CliError> server(const ServerCommand& command) const {
        return run_server_command(command, cli_, config_, streams_);
    }

    const Cli& cli_;
    const ZinthCtlConfig& config_;
    Streams& streams_;
};

}  // namespace

std::expected<std::pair<ClientSettings, ContextConfig>, CliError> build_client(
    const Cli& cli, const ZinthCtlConfig& config) {
    auto context = converted(config::resolve_context(cli.context, config));
    if (!context) return std::unexpected(context.error());
    auto server = converted(config::resolve_server(cli.server, *context->settings));
    if (!server) return std::unexpected(server.error());
    auto token = resolve_token(cli.token, context->name, *context->settings);
    if (!token) return std::unexpected(token.error());
    return std::pair{ClientSettings{std::move(*server), std::move(*token)},
                     context->settings->clone()};
}

std::expected<std::optional<std::string>, CliError> resolve_tenant_for(
    const cli::Resource& resource, const std::optional<std::string>& tenant,
    const ContextConfig& context, std::string_view token, std::ostream& err) {
    if (!resource.tenant_scoped()) return std::nullopt;
    auto resolved = converted(config::resolve_tenant(tenant, context, token, err));
    if (!resolved) return std::unexpected(resolved.error());
    return std::optional<std::string>(std::move(*resolved));
}

std::expected<std::string, CliError> require_name(const cli::Resource& resource,
                                                  std::string_view command) {
    if (!resource.name) {
        return std::unexpected(
            CliError::missing_argument(fmt::format("{} requires a resource name", command)));
    }
    return *resource.name;
}

std::expected<void, CliError> run(const Cli& cli, Streams& streams) {
    auto dir = converted(zinthctl_config::config_dir());
    if (!dir) return std::unexpected(dir.error());
    auto config = converted(zinthctl_config::load_config_from(*dir));
    if (!config) return std::unexpected(config.error());
    if (auto bootstrapped =
            converted(zinthctl_config::ensure_default_context(*config, streams.err));
        !bootstrapped) {
        return std::unexpected(bootstrapped.error());
    }
    return std::visit(Dispatch(cli, *config, streams), cli.command.value);
}

int run_program(std::span<const std::string> args, const Environment& env) {
    auto cli = Cli::parse(args, env);
    if (!cli) {
        const cli::ParseReport& report = cli.error();
        if (!report.to_stdout()) {
            std::cerr << report.text << std::flush;
            return report.status;
        }
        if (auto written = write_stdout(report.text); !written) {
            print_error(written.error());
            return 1;
        }
        return report.status;
    }
    FdOStream out(STDOUT_FILENO);
    Streams streams{std::cin, out, std::cerr};
    auto result = run(*cli, streams);
    const int write_error = out.finish();
    if (result && write_error != 0) {
        result = std::unexpected(
            CliError::io(fmt::format("failed printing to stdout: {}", os_error_text(write_error))));
    }
    if (result) result = flush_stdout();
    if (!result) {
        print_error(result.error());
        return 1;
    }
    return 0;
}

}  // namespace zinthctl
