#include "zinthctl/dispatcher.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <iostream>
#include <variant>

#include "zinthctl/commands/config.hpp"
#include "zinthctl/commands/login.hpp"
#include "zinthctl/commands/whoami.hpp"
#include "zinthctl/completion/generate.hpp"
#include "zinthctl/fd_stream.hpp"
#include "zinthctl/output.hpp"
#include "zinthctl/session.hpp"

namespace zinthctl {

using cli::Cli;
using cli::Command;

namespace {

// The failure of a command whose body is not part of this build yet.
CliError not_available(std::string_view command) {
    return CliError::io(fmt::format("`zinthctl {}` is not available in this build yet", command));
}

// How a server command finds its tenant, after the connection and its own argument check.
enum class TenantStep {
    None,      // no tenant
    ByKind,    // Session::tenant_for: none for tenants, required for the other kinds
    Optional,  // Session::optional_tenant, a failure ignored (calculate)
};

// The steps every server command takes before its body: the connection, then its own
// argument check, then the tenant, each only when the one before succeeded.
struct ServerCommand {
    std::string_view word;
    std::optional<cli::Resource> resource;  // for the kinds below get, describe, ...
    bool needs_name = false;
    TenantStep tenant = TenantStep::None;
};

// The server commands' bodies are not part of this build yet: each takes its steps (the
// connection, the API client, its own argument check, the tenant), then stops with
// "not available".
std::expected<void, CliError> run_server_command(const ServerCommand& command, Session& session) {
    if (auto connected = session.connect(); !connected) return connected;
    api::ZinthClient client = session.api_client();
    (void)client;
    if (command.needs_name) {
        if (auto name = require_name(*command.resource, command.word); !name) {
            return std::unexpected(name.error());
        }
    }
    if (command.tenant == TenantStep::ByKind) {
        if (auto tenant = session.tenant_for(*command.resource); !tenant) {
            return std::unexpected(tenant.error());
        }
    } else if (command.tenant == TenantStep::Optional) {
        (void)session.optional_tenant();
    }
    return std::unexpected(not_available(command.word));
}

class Dispatch {
  public:
    Dispatch(const Cli& cli, Session& session) : cli_(cli), session_(session) {}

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
        return commands::config::run(config.action, cli_.context, session_.console());
    }
    std::expected<void, CliError> operator()(const Command::Login&) const {
        auto done = commands::login::run(session_.config(), cli_.context, session_.http(),
                                         session_.console().out);
        if (!done) return std::unexpected(CliError::from_config(done.error()));
        return {};
    }
    std::expected<void, CliError> operator()(const Command::Whoami&) const {
        if (auto connected = session_.connect(); !connected) return connected;
        auto done = commands::whoami::run(session_.token(), session_.console().out);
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
        return run_server_command(command, session_);
    }

    const Cli& cli_;
    Session& session_;
};

}  // namespace

std::expected<void, CliError> run(const Cli& cli, const Environment& env, Console& console) {
    auto session = Session::open(ConnectionFlags::of(cli), env, console);
    if (!session) return std::unexpected(session.error());
    return std::visit(Dispatch(cli, *session), cli.command.value);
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
    Console console{std::cin, out, std::cerr, colour_enabled()};
    auto result = run(*cli, env, console);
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
