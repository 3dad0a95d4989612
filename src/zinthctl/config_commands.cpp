/*
 * Turns a parsed config action into one call of the matching command function, and a failure of
 * that call into a CliError. run_config_action wraps the caller's streams in a console, then
 * std::visit picks the ConfigDispatch overload for the alternative the action holds. The chosen
 * context is passed on only where a command reads or sets values in it or reports on contexts; the
 * commands that name a context themselves ignore it.
 */
#include "zinthctl/config_commands.hpp"

#include <ostream>
#include <variant>

#include "zinthctl/output.hpp"
#include "zinthctl_config/commands.hpp"

namespace zinthctl {

namespace config_commands = ::zinthctl::commands::config;
using cli::ConfigAction;

namespace {

// Holds references only, so it must not outlive the console and context it was built from.
// std::visit needs an overload for each alternative, so a new action without one does not compile.
struct ConfigDispatch {
    config_commands::Console& console;
    const std::optional<std::string>& context;

    config_commands::Result operator()(const ConfigAction::Init&) const {
        return config_commands::init(console);
    }
    config_commands::Result operator()(const ConfigAction::View&) const {
        return config_commands::view(console);
    }
    config_commands::Result operator()(const ConfigAction::Path&) const {
        return config_commands::path(console);
    }
    config_commands::Result operator()(const ConfigAction::Get& get) const {
        return config_commands::get(console, get.key, context);
    }
    config_commands::Result operator()(const ConfigAction::Set& set) const {
        return config_commands::set(console, set.key, set.value, context);
    }
    config_commands::Result operator()(const ConfigAction::UseContext& use) const {
        return config_commands::use_context(console, use.name);
    }
    config_commands::Result operator()(const ConfigAction::GetContexts&) const {
        return config_commands::get_contexts(console, context);
    }
    config_commands::Result operator()(const ConfigAction::CurrentContext&) const {
        return config_commands::current_context(console, context);
    }
    config_commands::Result operator()(const ConfigAction::SetContext& set) const {
        // The options are filled by position, so this order must follow the order of the fields in
        // SetContextOptions.
        return config_commands::set_context(
            console, set.name,
            config_commands::SetContextOptions{set.server, set.default_tenant, set.oidc_issuer,
                                               set.oidc_client_id, set.oidc_scopes,
                                               set.oidc_client_secret});
    }
    config_commands::Result operator()(const ConfigAction::DeleteContext& del) const {
        return config_commands::delete_context(console, del.name);
    }
    config_commands::Result operator()(const ConfigAction::RenameContext& rename) const {
        return config_commands::rename_context(console, rename.old, rename.new_);
    }
};

}  // namespace

std::expected<void, CliError> run_config_action(const ConfigAction& action,
                                                const std::optional<std::string>& context,
                                                Streams& streams) {
    // The callback lets the config commands print success lines in the program's style. Colour is
    // decided when a line is written, not when the console is built.
    config_commands::Console console{streams.in, streams.out, streams.err,
                                     [](std::ostream& out, std::string_view text) {
                                         out << success_line(text, colour_enabled());
                                     }};
    auto result = std::visit(ConfigDispatch{console, context}, action.value);
    if (!result) return std::unexpected(CliError::from_config(result.error()));
    return {};
}

}  // namespace zinthctl
