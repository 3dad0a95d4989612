#include "zinthctl/completion/value_completers.hpp"

#include <iostream>

#include "api_types/records.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinthctl/api/client.hpp"
#include "zinthctl/null_stream.hpp"
#include "zinthctl/session.hpp"

#include "zinthctl_config/resolve.hpp"
#include "zinthctl_config/store.hpp"

namespace zinthctl::completion {

namespace {

std::optional<std::string> utf8_variable(const Environment& env, std::string_view name) {
    auto value = env(name);
    if (!value || !usable_word(*value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> extract_arg(std::span<const std::string> args,
                                       std::string_view long_flag, std::string_view short_flag) {
    const std::string prefix = std::string(long_flag) + "=";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!usable_word(arg)) continue;
        if (arg.starts_with(prefix)) return arg.substr(prefix.size());
        if (arg == long_flag || (!short_flag.empty() && arg == short_flag)) {
            if (i + 1 == args.size() || !usable_word(args[i + 1])) return std::nullopt;
            return args[i + 1];
        }
    }
    return std::nullopt;
}

namespace {

// The value the line or the environment gives a global option, its forms and variable as the
// command table declares them: for the tenant --tenant / -t, then ZINTHCTL_TENANT.
std::optional<std::string> global_on_line(const LineContext& line, std::string_view id) {
    const auto arg = cli::global_option(id);
    if (!arg) return std::nullopt;
    const std::string long_flag = "--" + std::string(arg->long_name);
    const std::string short_flag = arg->short_name != 0 ? std::string{'-', arg->short_name} : "";
    if (auto value = extract_arg(line.args, long_flag, short_flag)) return value;
    if (arg->env.empty()) return std::nullopt;
    return utf8_variable(line.env, arg->env);
}

std::optional<std::string> tenant_on_line(const LineContext& line) {
    return global_on_line(line, "tenant");
}

// The configuration and the name of the context chosen in it, or nothing.
struct ChosenContext {
    zinthctl_config::ZinthCtlConfig config;
    std::string name;
};

std::optional<ChosenContext> choose_context(const LineContext& line) {
    auto config = zinthctl_config::load_config();
    if (!config) return std::nullopt;
    const std::optional<std::string> name = global_on_line(line, "context");
    auto resolved = zinthctl_config::resolve_context(name, *config);
    if (!resolved) return std::nullopt;
    std::string chosen = std::move(resolved->name);
    return ChosenContext{std::move(*config), std::move(chosen)};
}

// Where the server-backed completers send their requests: the chosen context's server (never
// --server or ZINTHCTL_SERVER) with the token of its stored or configured credentials (never
// --token or ZINTHCTL_TOKEN). The session is silent and bounds each request by
// COMPLETION_STEP_LIMIT; a token it refreshes is saved before the session goes on.
class Lookup {
  public:
    explicit Lookup(const LineContext& line) : line_(line) {}

    // False when the context, the server or the token cannot be had.
    bool connect() {
        auto chosen = choose_context(line_);
        if (!chosen) return false;
        ConnectionFlags flags;
        flags.context = std::move(chosen->name);
        session_.emplace(std::move(chosen->config), std::move(flags), line_.env,
                         Console{std::cin, null_, null_}, SessionOptions::completion());
        if (!session_->connect()) return false;
        client_.emplace(session_->api_client());
        return true;
    }

    api::ZinthClient& client() { return *client_; }

    // The tenant of the line, else the connected context's default tenant.
    std::optional<std::string> tenant() const {
        if (auto tenant = tenant_on_line(line_)) return tenant;
        return session_->context().default_tenant;
    }

  private:
    const LineContext& line_;
    NullStream null_;
    std::optional<Session> session_;
    std::optional<api::ZinthClient> client_;
};

// What a name candidate shows beside the name: a tenant's display name (only shown, so shown
// harmlessly), nothing for the other kinds.
std::string description_of(const api_types::TenantResponse& tenant) {
    return zinth_commons::printable(tenant.display_name);
}
template <class Record>
std::string description_of(const Record&) {
    return {};
}

// The names of `kind` on the server that begin with `word`, in the server's order.
Candidates complete_resource_names(cli::ResourceKind kind, std::string_view word,
                                   const LineContext& line) {
    if (!usable_word(word)) return {};
    Lookup lookup(line);
    // The client comes first: a token refresh happens even when no tenant is found.
    if (!lookup.connect()) return {};
    std::optional<std::string> tenant;
    if (cli::row_of(kind).tenant_scoped) {
        tenant = lookup.tenant();
        if (!tenant) return {};
    }
    return api::with_record(kind, [&]<class Record>() {
        const auto list = lookup.client().list<Record>(tenant);
        Candidates offered;
        if (!list) return offered;
        for (const Record& item : list->items) {
            if (item.name.starts_with(word)) offered.push_back({item.name, description_of(item)});
        }
        return offered;
    });
}

}  // namespace

std::optional<CompletionContext> resolve_context(const LineContext& line) {
    auto chosen = choose_context(line);
    if (!chosen) return std::nullopt;
    const auto& settings = chosen->config.contexts.at(chosen->name);
    return CompletionContext{chosen->name, settings.clone()};
}

std::optional<std::string> default_tenant(const LineContext& line) {
    if (auto tenant = tenant_on_line(line)) return tenant;
    const auto context = resolve_context(line);
    if (!context) return std::nullopt;
    return context->settings.default_tenant;
}

Candidates complete_value(cli::Completer completer, std::string_view word,
                          const LineContext& line) {
    switch (completer.source) {
        case cli::Completer::None:
            return {};
        case cli::Completer::Files:
            return complete_paths(word, line.folder, false);
        case cli::Completer::FilesOrStdin:
            return complete_paths(word, line.folder, true);
        case cli::Completer::ConfigKeys:
            return complete_config_keys(word);
        case cli::Completer::ContextNames:
            return complete_context_names(word);
        case cli::Completer::ResourceNames:
            return complete_resource_names(completer.kind, word, line);
    }
    return {};
}

}  // namespace zinthctl::completion
