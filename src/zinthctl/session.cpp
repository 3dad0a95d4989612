/*
 * Turns flags, environment and configuration into the connection a command uses. A Session is
 * built over a loaded configuration, then connect fills in server, token and context in turn and
 * stores its outcome; the accessors and tenant lookups rely on that having succeeded. Silence is
 * arranged once, by swapping the console's error stream for one that discards, so later steps
 * write their notes without asking whether they may. The free functions at the end check a
 * command's resource name and kind, and need no session.
 */
#include "zinthctl/session.hpp"

#include <fmt/format.h>

#include <ostream>

#include "http/url.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/try.hpp"
#include "zinth_commons/write_line.hpp"
#include "zinthctl/auth/jwt.hpp"
#include "zinthctl/auth/token_resolution.hpp"
#include "zinthctl/null_stream.hpp"
#include "zinthctl_config/resolve.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl {
namespace {

// Bridges the two error types: configuration and token steps report ConfigError, while commands
// return CliError. The success value is moved out, not copied.
template <typename T>
std::expected<T, CliError> converted(std::expected<T, zinthctl_config::ConfigError> result) {
    if (!result) return std::unexpected(CliError::from_config(result.error()));
    return std::move(*result);
}

std::unique_ptr<std::ostream> null_stream_if(bool silent) {
    return silent ? std::make_unique<NullStream>() : nullptr;
}

// Only the error stream is replaced; input, output and the colour settings stay the caller's. The
// result refers to `null_err` without owning it, so that stream must live as long as the console
// is used.
Console quieted(Console console, std::ostream* null_err) {
    if (null_err == nullptr) return console;
    return Console{console.in, console.out, *null_err, console.colour, console.out_is_terminal};
}

}  // namespace

ConnectionFlags ConnectionFlags::of(const cli::Cli& cli) {
    return ConnectionFlags{cli.context, cli.server, cli.token, cli.tenant};
}

std::expected<Session, CliError> Session::open(ConnectionFlags flags, Environment env,
                                               Console console, SessionOptions options) {
    // No session exists yet to supply a quieted console, so silence is passed to the loader as a
    // null stream pointer. From the next step on, session.console_.err does that job.
    ZINTH_TRY_ASSIGN(
        auto config,
        converted(zinthctl_config::load_config(options.silent ? nullptr : &console.err)));
    Session session(std::move(config), std::move(flags), std::move(env), console, options);
    ZINTH_TRY(
        converted(zinthctl_config::ensure_default_context(session.config_, session.console_.err)));
    return session;
}

// Members are initialised in the order of their declaration, not of this list. null_err_ must stay
// declared before console_, which takes a reference to the stream it owns.
Session::Session(zinthctl_config::ZinthCtlConfig config, ConnectionFlags flags, Environment env,
                 Console console, SessionOptions options)
    : config_(std::move(config)),
      flags_(std::move(flags)),
      env_(std::move(env)),
      null_err_(null_stream_if(options.silent)),
      console_(quieted(console, null_err_.get())),
      http_(http::ClientOptions{options.step_limit}),
      step_limit_(options.step_limit) {}

Session::~Session() = default;

// The context pointer points into config_'s map, whose nodes keep their place when the map
// is moved; the console's references stay with the streams they name.
Session::Session(Session&&) noexcept = default;

std::expected<void, CliError> Session::connect() {
    // A stored failure is returned again as well: after a failed connect, the session does not
    // retry.
    if (connected_) return *connected_;
    // The steps sit in a lambda so that an early return from one of them still passes through
    // connected_ below.
    auto run = [this]() -> std::expected<void, CliError> {
        ZINTH_TRY_ASSIGN(auto context,
                         converted(zinthctl_config::resolve_context(flags_.context, config_)));
        ZINTH_TRY_ASSIGN(
            server_, converted(zinthctl_config::resolve_server(flags_.server, *context.settings)));
        // The URL is checked before the token step, which may send requests or run a command, so
        // an unusable server fails without that work.
        if (auto usable = http::check_base_url(server_); !usable)
            return std::unexpected(CliError::config(usable.error()));
        // The token step as a whole gets one step's time, whatever path it takes.
        auth::Deadline deadline;
        // A fixed point in time, not a duration: with a limit of 5 seconds, a second request in
        // this step gets only what the first left over. Without a limit the deadline keeps its
        // default value.
        if (step_limit_) deadline = std::chrono::steady_clock::now() + *step_limit_;
        ZINTH_TRY_ASSIGN(
            token_, converted(auth::resolve_token(flags_.token, context.name, *context.settings,
                                                  env_, http_, console_.err, deadline)));
        // Set only once every step has succeeded. After a failed connect context_ is still null,
        // so context() must not be called, although server_ may already be filled.
        context_name_ = std::move(context.name);
        context_ = context.settings;
        return {};
    };
    connected_ = run();
    return *connected_;
}

std::expected<std::optional<std::string>, CliError> Session::tenant_for(
    const cli::Resource& resource) {
    // Kinds outside a tenant return before any lookup, so they neither fail for want of a tenant
    // nor print the note about the token's organization.
    if (!resource.tenant_scoped()) return std::nullopt;
    ZINTH_TRY_ASSIGN(auto tenant,
                     converted(resolve_tenant(flags_.tenant, context(), token_, console_.err)));
    return std::optional<std::string>(std::move(tenant));
}

std::optional<std::string> Session::optional_tenant() {
    // Failure to find a tenant is dropped here, but the note is still printed when the token
    // supplies one. Nothing is cached, so a further call resolves and announces it again.
    auto resolved = resolve_tenant(flags_.tenant, context(), token_, console_.err);
    if (!resolved) return std::nullopt;
    return std::move(*resolved);
}

std::expected<std::string, zinthctl_config::ConfigError> resolve_tenant(
    const std::optional<std::string>& tenant, const zinthctl_config::ContextConfig& context,
    std::string_view token, std::ostream& err) {
    // Presence decides, not content: an option given as empty text still wins over the context's
    // default.
    if (tenant) return *tenant;
    if (context.default_tenant) return *context.default_tenant;
    if (auto organization = auth::single_organization(token)) {
        // The organization comes from the token: shown with control characters escaped.
        zinth_commons::write_line(err, "Using tenant '" + zinth_commons::printable(*organization) +
                                           "' from JWT (single organization)\n");
        // The organization is returned as the token holds it; escaping applies to the printed note
        // alone.
        return std::move(*organization);
    }
    return std::unexpected(zinthctl_config::ConfigError::missing_argument(
        "tenant is required. Use -t/--tenant or set 'defaultTenant' in ~/.zinthctl/config"));
}

namespace {

CliError name_required(std::string_view command) {
    return CliError::missing_argument(fmt::format("{} requires a resource name", command));
}

}  // namespace

std::expected<std::string, CliError> require_name(const cli::Resource& resource,
                                                  std::string_view command) {
    // An empty name passes this check, and a missing one passes refuse_empty_name; a command that
    // must rule out both needs both calls.
    if (!resource.name) return std::unexpected(name_required(command));
    return *resource.name;
}

std::expected<void, CliError> refuse_empty_name(const cli::Resource& resource,
                                                std::string_view command) {
    if (resource.name && resource.name->empty()) return std::unexpected(name_required(command));
    return {};
}

std::expected<void, CliError> require_history(cli::ResourceKind kind, std::string_view command) {
    if (cli::row_of(kind).has_history) return {};
    std::vector<std::string_view> kinds;
    for (const cli::ResourceKindRow& row : cli::RESOURCE_KINDS)
        if (row.has_history) kinds.push_back(row.plural);
    // "a", "a and b", "a, b, and c".
    std::string listed;
    for (size_t i = 0; i < kinds.size(); ++i) {
        // With two kinds the second adds " " and "and ", giving "a and b". With three, the second
        // adds ", " and the last ", " and "and ", giving "a, b, and c".
        if (i > 0) listed += kinds.size() > 2 ? ", " : " ";
        if (i > 0 && i + 1 == kinds.size()) listed += "and ";
        listed += kinds[i];
    }
    return std::unexpected(
        CliError::missing_argument(fmt::format("{} is only available for {}", command, listed)));
}

}  // namespace zinthctl
