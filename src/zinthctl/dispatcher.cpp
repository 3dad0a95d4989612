/*
 * Turns a command line into one finished command and an exit status. run_program parses the
 * arguments, builds the console over the process's descriptors and calls run, which opens a
 * session and lets std::visit pick the Dispatch overload for the parsed command. Overloads that
 * need the API describe their requirements in a ServerCommand and pass a lambda, which
 * run_server_command calls after the preparatory steps; config, login, whoami and completions
 * bypass those steps. Failures travel back as a CliError, which run_program prints.
 */
#include "zinthctl/dispatcher.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <variant>

#include "zinth_commons/try.hpp"
#include "zinthctl/api/client.hpp"
#include "zinthctl/commands/apply.hpp"
#include "zinthctl/commands/calculate.hpp"
#include "zinthctl/commands/config.hpp"
#include "zinthctl/commands/delete.hpp"
#include "zinthctl/commands/describe.hpp"
#include "zinthctl/commands/get.hpp"
#include "zinthctl/commands/history.hpp"
#include "zinthctl/commands/login.hpp"
#include "zinthctl/commands/rollback.hpp"
#include "zinthctl/commands/whoami.hpp"
#include "zinthctl/completion/generate.hpp"
#include "zinthctl/fd_stream.hpp"
#include "zinthctl/output/output.hpp"
#include "zinthctl/session.hpp"

namespace zinthctl {

using cli::Cli;
using cli::Command;

namespace {

// How a server command finds its tenant, after the connection and its own argument check.
enum class TenantStep {
    None,      // no tenant
    ByKind,    // Session::tenant_for: none for tenants, required for the other kinds
    Optional,  // Session::optional_tenant, a failure ignored (calculate)
};

// The steps every server command takes before its body: the connection, then its own
// argument check, then the tenant, each only when the one before succeeded.
struct ServerCommand {
    // Used by the name checks alone, so it has no effect for a command without a resource.
    std::string_view word;
    std::optional<cli::Resource> resource;  // for the kinds below get, describe, ...
    // True only together with a `resource`, which the check dereferences without looking;
    // TenantStep::ByKind has the same precondition.
    bool needs_name = false;
    TenantStep tenant = TenantStep::None;
};

// What a server command's body is given once its steps succeeded: the API client and the
// tenant (absent for tenants and wherever none was resolved).
using ServerBody = std::function<std::expected<void, CliError>(api::ZinthClient&,
                                                               const std::optional<std::string>&)>;

// Takes the steps of a server command in their order (the connection, the API client, its
// own argument check, the tenant), then runs its body.
std::expected<void, CliError> run_server_command(const ServerCommand& command, Session& session,
                                                 const ServerBody& body) {
    // A failed connection returns here, so the user sees that error first even when a required
    // name is missing too.
    ZINTH_TRY(session.connect());
    api::ZinthClient client = session.api_client();
    if (command.needs_name) ZINTH_TRY(require_name(*command.resource, command.word));
    // Runs for `get` as well, which leaves needs_name false because its name is optional.
    if (command.resource) ZINTH_TRY(refuse_empty_name(*command.resource, command.word));
    std::optional<std::string> tenant;
    if (command.tenant == TenantStep::ByKind) {
        ZINTH_TRY_ASSIGN(tenant, session.tenant_for(*command.resource));
    } else if (command.tenant == TenantStep::Optional) {
        tenant = session.optional_tenant();
    }
    // Client and tenant live in this frame, so a body must not keep references to them after it
    // returns.
    return body(client, tenant);
}

// The visitor for the parsed command. std::visit needs a callable overload for each alternative of
// the variant, so a new command without one does not compile. It holds references only and must
// not outlive the Cli or the Session; run creates it as a temporary for a single visit.
class Dispatch {
  public:
    Dispatch(const Cli& cli, Session& session) : cli_(cli), session_(session) {}

    std::expected<void, CliError> operator()(const Command::Get& get) const {
        // The name may be absent here, so the whole resource goes to the body, which has to handle
        // both cases.
        return server({"get", get.resource, false, TenantStep::ByKind},
                      [&](api::ZinthClient& client, const std::optional<std::string>& tenant) {
                          return commands::get::run(client, get.resource, tenant, cli_.output,
                                                    console());
                      });
    }
    std::expected<void, CliError> operator()(const Command::Describe& describe) const {
        return server({"describe", describe.resource, true, TenantStep::ByKind},
                      [&](api::ZinthClient& client, const std::optional<std::string>& tenant) {
                          return commands::describe::run(client, describe.resource, tenant,
                                                         cli_.output, console());
                      });
    }
    std::expected<void, CliError> operator()(const Command::Apply& apply) const {
        // With no resource and no tenant step, only the connection precedes the body; the tenant
        // parameter stays unnamed because it is empty here.
        return server({"apply", std::nullopt, false, TenantStep::None},
                      [&](api::ZinthClient& client, const std::optional<std::string>&) {
                          return commands::apply::run(client, apply.file, apply.dry_run, console());
                      });
    }
    std::expected<void, CliError> operator()(const Command::Delete& del) const {
        return server({"delete", del.resource, true, TenantStep::ByKind},
                      [&](api::ZinthClient& client, const std::optional<std::string>& tenant) {
                          // Dereferencing the name relies on needs_name being true above:
                          // require_name has to end the command before this body when no name was
                          // given.
                          return commands::delete_::run(client, del.resource.kind,
                                                        *del.resource.name, tenant, del.yes,
                                                        console());
                      });
    }
    std::expected<void, CliError> operator()(const Command::History& history) const {
        return server({"history", history.resource, true, TenantStep::ByKind},
                      [&](api::ZinthClient& client, const std::optional<std::string>& tenant) {
                          return commands::history::run(client, history.resource.kind,
                                                        *history.resource.name, tenant, cli_.output,
                                                        console());
                      });
    }
    std::expected<void, CliError> operator()(const Command::Rollback& rollback) const {
        return server({"rollback", rollback.resource, true, TenantStep::ByKind},
                      [&](api::ZinthClient& client, const std::optional<std::string>& tenant) {
                          // The name is dereferenced under the same condition as in delete, so
                          // needs_name must stay true here.
                          return commands::rollback::run(client, rollback.resource.kind,
                                                         *rollback.resource.name, tenant,
                                                         rollback.history_id, console());
                      });
    }
    std::expected<void, CliError> operator()(const Command::Config& config) const {
        // The session is open by now, but this path does not connect it: the action gets the
        // --context value as parsed and the console.
        return commands::config::run(config.action, cli_.context, session_.console());
    }
    std::expected<void, CliError> operator()(const Command::Login&) const {
        // Takes the session itself rather than a client, since no connection step has run at this
        // point.
        return commands::login::run(session_);
    }
    std::expected<void, CliError> operator()(const Command::Whoami&) const {
        return commands::whoami::run(session_);
    }
    std::expected<void, CliError> operator()(const Command::Calculate& calculate) const {
        // A tenant that cannot be resolved does not stop the calculation; the body then receives
        // an empty optional.
        return server({"calculate", std::nullopt, false, TenantStep::Optional},
                      [&](api::ZinthClient& client, const std::optional<std::string>& tenant) {
                          return commands::calculate::run(client, calculate, tenant, console());
                      });
    }
    std::expected<void, CliError> operator()(const Command::Completions& completions) const {
        // Uses neither the session nor its console, yet run has opened the session first, so a
        // failure there ends this command too.
        return completion::generate_completions(completions.shell);
    }

  private:
    // Runs the body before returning, which is why the lambdas above may capture their command by
    // reference.
    std::expected<void, CliError> server(const ServerCommand& command,
                                         const ServerBody& body) const {
        return run_server_command(command, session_, body);
    }
    Console& console() const { return session_.console(); }

    const Cli& cli_;
    Session& session_;
};

}  // namespace

std::expected<void, CliError> run(const Cli& cli, const Environment& env, Console& console) {
    // Opening comes before the choice of command, so its failure is returned even for commands
    // that make no connection. The session is a local here and outlives the visitor that refers to
    // it.
    ZINTH_TRY_ASSIGN(Session session, Session::open(ConnectionFlags::of(cli), env, console));
    return std::visit(Dispatch(cli, session), cli.command.value);
}

int run_program(std::span<const std::string> args, const Environment& env) {
    auto cli = Cli::parse(args, env);
    if (!cli) {
        const cli::ParseReport& report = cli.error();
        if (!report.to_stdout()) {
            std::cerr << report.text << std::flush;
            return report.status;
        }
        // A failed write replaces the report's own status: help that cannot be written ends with 1
        // instead of 0.
        if (auto written = output::write_stdout(report.text); !written) {
            output::print_error(written.error());
            return 1;
        }
        return report.status;
    }
    // Descriptor streams stand in for std::cin and std::cout because they keep the error number of
    // a failed read or write. Both must outlive the console, which only refers to them.
    FdIStream in(STDIN_FILENO);
    FdOStream out(STDOUT_FILENO);
    Console console{in, out, std::cerr, output::colour_enabled(), ::isatty(STDOUT_FILENO) == 1};
    auto result = run(*cli, env, console);
    // Must come before the result is judged: the last bytes may still be in the buffer, and an
    // error met later, in the stream's destructor, could no longer be reported.
    const int write_error = out.finish();
    // The command's own error wins over a write error, so the first cause is the one printed.
    if (result && write_error != 0) {
        result = std::unexpected(
            CliError::io(fmt::format("failed printing to stdout: {}", os_error_text(write_error))));
    }
    // Reached with a success only, so it cannot hide an earlier error; a failure here still turns
    // the exit status into 1.
    if (result) result = output::flush_stdout();
    if (!result) {
        output::print_error(result.error());
        return 1;
    }
    return 0;
}

}  // namespace zinthctl
