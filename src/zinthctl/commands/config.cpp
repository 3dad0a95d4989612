/*
 * Carries out the `config` sub-commands. run() visits the parsed action with ConfigDispatch, which
 * calls the function of that sub-command, and turns a ConfigError into the program's CliError.
 * Commands that show settings load the configuration, pick the context where they need one, and
 * print. Commands that edit take the folder lock first, change the contexts inside a callback
 * given to update_config, and print their success line only when that returned without an error.
 * `init` differs: it builds a new configuration from prompted answers and saves it whole.
 */
#include "zinthctl/commands/config.hpp"

#include <sys/stat.h>

#include <istream>
#include <ostream>
#include <variant>

#include <fmt/core.h>

#include "http/url.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/try.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/cli/table.hpp"
#include "zinthctl/output/output.hpp"
#include "zinthctl_config/credentials.hpp"
#include "zinthctl_config/records.hpp"
#include "zinthctl_config/resolve.hpp"
#include "zinthctl_config/store.hpp"
#include "zinthctl_config/text_util.hpp"

namespace zinthctl::commands::config {

using output::print_success;

namespace {

namespace fs = std::filesystem;
using zinth_commons::printable;
using zinthctl_config::ContextConfig;
using zinthctl_config::OidcConfig;
using zinthctl_config::ZinthCtlConfig;

// Printed by get() for a setting without a value, so that it can be told from one stored as empty
// text, which prints an empty line.
constexpr std::string_view NOT_SET = "<not set>";

// Hands an error on from a result of one type to a function that returns another, such as a failed
// read of a string inside a command returning Result. Call it only after the result was seen to
// hold an error: error() on a result with a value is undefined behaviour.
template <class T>
std::unexpected<ConfigError> fail(const std::expected<T, ConfigError>& result) {
    return std::unexpected(result.error());
}

// The folder's lock for the whole of a command that changes the configuration: a wait for
// another zinthctl is noted on standard error, and a context's credentials change within
// the same hold as the configuration. Where a context goes, or a name comes into use, its
// credentials file is removed before the configuration is saved: a command killed between
// the two then leaves a context that signs in again, never tokens that a new context of the
// same name would send.
std::expected<zinthctl_config::FolderLock, ConfigError> lock_folder(Console& console) {
    // Callers keep the returned lock in a local variable until they return, so that it spans both
    // the configuration change and the credentials change.
    return zinthctl_config::lock_config_folder({.notices = &console.err});
}

// A server URL as it may be stored: one the program could not use is refused here already.
std::expected<void, ConfigError> checked_server(std::string_view url) {
    // The check's own message becomes the text of the configuration error.
    if (auto usable = http::check_base_url(url); !usable)
        return std::unexpected(ConfigError::config(usable.error()));
    return {};
}

// One line of input without its line feed; the end of input gives what was read (maybe "").
std::expected<std::string, ConfigError> read_line(std::istream& in) {
    std::string line;
    std::getline(in, line);
    // Only bad() is a failure here. At the end of input getline sets the eof and fail bits
    // instead, and the empty line goes on to the caller, which takes it as the default answer or
    // as "no".
    if (in.bad()) {
        return std::unexpected(ConfigError{zinthctl_config::ConfigErrorKind::Io,
                                           "failed to read from standard input", std::nullopt});
    }
    // Bytes that are not UTF-8 are refused before they can become a context name or a setting.
    if (!zinth_commons::utf8::is_valid(line)) {
        return std::unexpected(ConfigError{zinthctl_config::ConfigErrorKind::Io,
                                           std::string(zinth_commons::utf8::INVALID_UTF8_STREAM),
                                           std::nullopt});
    }
    return line;
}

// The list in the message comes from the same table that find_key searches, so it names exactly
// the keys that are accepted.
ConfigError unknown_key(std::string_view key) {
    std::string keys;
    for (std::string_view known : cli::CONFIG_KEYS) {
        if (!keys.empty()) keys += ", ";
        keys += known;
    }
    return ConfigError::config(fmt::format("unknown config key '{}'. Valid keys: {}", key, keys));
}

// The settings behind cli::CONFIG_KEYS, in the same order.
enum class Key {
    Server,
    DefaultTenant,
    OidcIssuer,
    OidcClientId,
    OidcScopes,
    OidcClientSecret,
    AuthToken,
    AuthTokenCommand,
};

// AuthTokenCommand has to stay the last enumerator: its value is 7, so the table must have 8
// entries. Only the count is checked, not the order. A new key goes at the same position in both
// places, or get() and set() would reach a different setting than the one named.
static_assert(std::size(cli::CONFIG_KEYS) == static_cast<size_t>(Key::AuthTokenCommand) + 1);

// Compares the whole key, case included; an unknown key gives nullopt, which callers turn into
// unknown_key.
std::optional<Key> find_key(std::string_view key) {
    for (size_t i = 0; i < std::size(cli::CONFIG_KEYS); ++i) {
        // The position in the table is the enumerator's value, which is why the two must keep the
        // same order.
        if (cli::CONFIG_KEYS[i] == key) return static_cast<Key>(i);
    }
    return std::nullopt;
}

// Puts the separator between items only: "a" and "b" with "," give "a,b", and an empty list gives
// "". With "," it writes scopes in the form that parse_scopes reads.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += separator;
        joined += items[i];
    }
    return joined;
}

// Split at every ',', each piece trimmed; empty pieces stay as empty scopes.
std::vector<std::string> parse_scopes(std::string_view value) {
    // "a, b,," becomes "a", "b", "" and "": each comma ends one piece, and what follows the last
    // comma is a piece too. Empty text therefore gives one empty scope, not an empty list.
    std::vector<std::string> scopes;
    while (true) {
        size_t comma = value.find(',');
        // Without a comma, `comma` is npos and substr takes all the remaining text, so the last
        // piece needs no case of its own.
        scopes.emplace_back(zinth_commons::utf8::trim_white_space(value.substr(0, comma)));
        if (comma == std::string_view::npos) return scopes;
        value.remove_prefix(comma + 1);
    }
}

// The OIDC section, created empty (issuer and client id "") when absent.
OidcConfig& oidc_section(ContextConfig& context) {
    if (!context.oidc) context.oidc = OidcConfig{};
    return *context.oidc;
}

// Creates the section on first use, so that a setter can write one field without checking. The
// reference points into `context` and lasts only as long as its auth section does.
zinthctl_config::AuthConfig& auth_section(ContextConfig& context) {
    if (!context.auth) context.auth = zinthctl_config::AuthConfig{};
    return *context.auth;
}

// Gives the setting as text, exactly as stored and without a mask. nullopt means that the section
// is absent or that the field in it is unset.
std::optional<std::string> get_value(const ContextConfig& context, Key key) {
    const auto& oidc = context.oidc;
    const auto& auth = context.auth;
    switch (key) {
        case Key::Server:
            return context.server;
        case Key::DefaultTenant:
            return context.default_tenant;
        case Key::OidcIssuer:
            // The issuer, like the client id below, is plain text in the section. Once any OIDC
            // setting has created the section, an issuer that was not given reads as "" and no
            // longer as unset.
            return oidc ? std::optional(oidc->issuer) : std::nullopt;
        case Key::OidcClientId:
            return oidc ? std::optional(oidc->client_id) : std::nullopt;
        case Key::OidcScopes:
            // An unset scope list gives nullopt, while a list that is present but empty gives "".
            return oidc && oidc->scopes ? std::optional(join(*oidc->scopes, ",")) : std::nullopt;
        case Key::OidcClientSecret:
            return oidc ? oidc->client_secret : std::nullopt;
        case Key::AuthToken:
            return auth ? auth->token : std::nullopt;
        case Key::AuthTokenCommand:
            return auth ? auth->token_command : std::nullopt;
    }
    return std::nullopt;
}

// Stores the value without checking it; set() checks a server URL beforehand. The OIDC and auth
// sections are created as needed, so setting only the scopes leaves a section with an empty issuer
// and client id. An empty value is stored as empty text and does not unset anything.
void set_value(ContextConfig& context, Key key, std::string_view value) {
    std::string text(value);
    switch (key) {
        case Key::Server:
            context.server = text;
            break;
        case Key::DefaultTenant:
            context.default_tenant = text;
            break;
        case Key::OidcIssuer:
            oidc_section(context).issuer = text;
            break;
        case Key::OidcClientId:
            oidc_section(context).client_id = text;
            break;
        case Key::OidcScopes:
            // The new list replaces the old one as a whole; nothing is appended.
            oidc_section(context).scopes = parse_scopes(value);
            break;
        case Key::OidcClientSecret:
            oidc_section(context).client_secret = text;
            break;
        case Key::AuthToken:
            auth_section(context).token = text;
            break;
        case Key::AuthTokenCommand:
            auth_section(context).token_command = text;
            break;
    }
}

// Decides which values set() shows as a mask in its success line. The names must match the
// spelling in cli::CONFIG_KEYS, and a new secret setting has to be added here or its value would
// be echoed.
bool is_secret_key(std::string_view key) {
    return key == "oidc.client-secret" || key == "auth.token";
}

// Whether anything, even a dangling symbolic link, stands at the path.
bool anything_at(const fs::path& path) {
    // lstat looks at the link itself. stat would follow a dangling link, fail, and let `init` go
    // on without asking.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Asks before `init` replaces an existing file; true when the answer is y or Y.
std::expected<bool, ConfigError> confirm_overwrite(Console& console, const fs::path& file) {
    // The question goes to standard error, which keeps standard output for results.
    console.err << "Config already exists at " << zinthctl_config::display_path(file)
                << ". Overwrite? [y/N] ";
    // Flushed so that the question is visible before the read blocks.
    console.err.flush();
    auto answer = read_line(console.in);
    if (!answer) return fail(answer);
    std::string_view trimmed = zinth_commons::utf8::trim_white_space(*answer);
    // Anything else means no, including "yes" and the empty line that an ended input gives.
    return trimmed == "y" || trimmed == "Y";
}

// The answers of `init` made into its one context.
std::expected<ContextConfig, ConfigError> ask_context(Console& console, std::string& name) {
    // Asks four questions in a fixed order and a fifth only if an issuer was given. If the input
    // has already ended, the result is the default name and server with no tenant and no OIDC
    // section.
    auto context_name = prompt(console, "Context name", zinthctl_config::DEFAULT_CONTEXT_NAME);
    if (!context_name) return fail(context_name);
    auto server = prompt(console, "Server URL", zinthctl_config::DEFAULT_SERVER_URL);
    if (!server) return fail(server);
    auto tenant = prompt(console, "Default tenant (leave empty to skip)", std::nullopt);
    if (!tenant) return fail(tenant);
    auto issuer = prompt(console, "OIDC issuer URL (leave empty to skip)", std::nullopt);
    if (!issuer) return fail(issuer);

    // A server URL that cannot be used stops here, before the client ID is asked for and before
    // anything is written.
    if (!server->empty()) ZINTH_TRY(checked_server(*server));
    ContextConfig context;
    // Empty answers leave their field unset rather than storing "".
    if (!server->empty()) context.server = *server;
    if (!tenant->empty()) context.default_tenant = *tenant;
    if (!issuer->empty()) {
        auto client_id = prompt(console, "OIDC client ID", zinthctl_config::DEFAULT_OIDC_CLIENT_ID);
        if (!client_id) return fail(client_id);
        // Scopes and client secret are not asked for and stay unset; `config set` or `config
        // set-context` can add them later.
        context.oidc = OidcConfig{*issuer, *client_id, std::nullopt, std::nullopt};
    }
    // Assigned last, so the caller's name changes only when all the answers were good.
    name = std::move(*context_name);
    return context;
}

}  // namespace

std::expected<std::string, ConfigError> prompt(Console& console, std::string_view label,
                                               std::optional<std::string_view> default_value) {
    if (default_value) {
        console.err << label << " [" << *default_value << "]: ";
    } else {
        console.err << label << ": ";
    }
    // Without the flush the program could wait for an answer to a question not yet shown.
    console.err.flush();
    auto line = read_line(console.in);
    if (!line) return fail(line);
    // An answer of white space alone counts as empty, so where there is a default the user cannot
    // enter an empty value. "  prod " gives "prod".
    std::string_view answer = zinth_commons::utf8::trim_white_space(*line);
    if (!answer.empty()) return std::string(answer);
    return std::string(default_value.value_or(""));
}

// Replaces the whole configuration with one that holds a single context, so other contexts in an
// existing file are gone after a "y". The questions come before the lock, so another zinthctl does
// not wait while the user types.
Result init(Console& console) {
    auto dir = zinthctl_config::config_dir();
    if (!dir) return fail(dir);
    fs::path file = *dir / "config";
    if (anything_at(file)) {
        auto confirmed = confirm_overwrite(console, file);
        if (!confirmed) return fail(confirmed);
        // Declining is a success, not an error, and nothing has been changed at this point.
        if (!*confirmed) {
            console.out << "Aborted.\n";
            return {};
        }
    }
    std::string name;
    auto context = ask_context(console, name);
    if (!context) return fail(context);
    // The name is checked before the lock is taken and before a credentials file is removed under
    // it.
    if (auto fit = zinthctl_config::check_context_name(name); !fit) return fit;
    ZinthCtlConfig config;
    // The new context is also the current one, so later commands need no `use-context`.
    config.current_context = name;
    config.contexts.emplace(name, std::move(*context));
    auto lock = lock_folder(console);
    if (!lock) return fail(lock);
    if (auto removed = zinthctl_config::remove_credentials(name); !removed) return removed;
    if (auto saved = zinthctl_config::save_config(config); !saved) return saved;
    print_success(console,
                  fmt::format("Config written to {}", zinthctl_config::display_path(file)));
    return {};
}

Result view(Console& console) {
    auto config = zinthctl_config::load_config();
    if (!config) return fail(config);
    // The whole text is made before any of it is printed, so a failure leaves standard output
    // empty.
    auto text = zinthctl_config::config_to_yaml(*config, zinthctl_config::Form::Display);
    if (!text)
        return std::unexpected(ConfigError::serialize("failed to serialize config", text.error()));
    console.out << *text;
    return {};
}

// Works out the path without loading the configuration, so it also answers when the file is
// missing or cannot be read.
Result path(Console& console) {
    auto dir = zinthctl_config::config_dir();
    if (!dir) return fail(dir);
    console.out << zinthctl_config::display_path(*dir / "config") << '\n';
    return {};
}

// The context is resolved before the key is looked up, so when both are wrong the context's error
// is the one reported. A setting without a value is still a success.
Result get(Console& console, std::string_view key, const std::optional<std::string>& context) {
    auto config = zinthctl_config::load_config();
    if (!config) return fail(config);
    auto resolved = zinthctl_config::resolve_context(context, *config);
    if (!resolved) return fail(resolved);
    auto index = find_key(key);
    if (!index) return std::unexpected(unknown_key(key));
    auto value = get_value(*resolved->settings, *index);
    // Stored text may hold any characters, so it goes through printable before it reaches the
    // terminal.
    console.out << (value ? printable(*value) : std::string(NOT_SET)) << '\n';
    return {};
}

// Changes one setting of the context chosen by `context` or the configuration. Scopes given as "a,
// b" are stored as two trimmed items, while the success line repeats the text as it was typed.
Result set(Console& console, std::string_view key, std::string_view value,
           const std::optional<std::string>& context) {
    auto lock = lock_folder(console);
    if (!lock) return fail(lock);
    auto updated = zinthctl_config::update_config([&](ZinthCtlConfig& config) -> Result {
        // The context is resolved inside the callback, from the configuration that is about to be
        // changed under the lock.
        auto name = zinthctl_config::resolve_active_context(context, config);
        if (!name) return fail(name);
        auto index = find_key(key);
        if (!index) return std::unexpected(unknown_key(key));
        if (*index == Key::Server) ZINTH_TRY(checked_server(value));
        // at() throws for a missing name, so this relies on resolve_active_context returning only
        // names that are in `contexts`.
        set_value(config.contexts.at(*name), *index, value);
        return {};
    });
    if (!updated) return updated;
    // The stored value is the real one; only this copy for the success line is masked.
    std::string shown(is_secret_key(key) ? zinthctl_config::MASK : value);
    // find_key can be dereferenced here because the callback has already refused an unknown key.
    // Both of these settings are URLs, which may carry a password.
    if (*find_key(key) == Key::Server || *find_key(key) == Key::OidcIssuer)
        zinthctl_config::records::mask_url_password(shown);
    print_success(console, fmt::format("{} = {}", key, printable(shown)));
    return {};
}

// Changes only which context is current. A name that is not configured is refused, so the current
// context cannot be pointed at nothing.
Result use_context(Console& console, std::string_view name) {
    auto lock = lock_folder(console);
    if (!lock) return fail(lock);
    auto updated = zinthctl_config::update_config([&](ZinthCtlConfig& config) -> Result {
        if (!config.contexts.contains(std::string(name))) {
            return std::unexpected(
                ConfigError::config(fmt::format("context '{}' not found. Available: {}", name,
                                                zinthctl_config::join_context_names(config))));
        }
        config.current_context = std::string(name);
        return {};
    });
    if (!updated) return updated;
    print_success(console, fmt::format("Switched to context \"{}\".", printable(name)));
    return {};
}

Result get_contexts(Console& console, const std::optional<std::string>& context) {
    auto config = zinthctl_config::load_config();
    if (!config) return fail(config);
    // Having no contexts is a normal state that gets a message, not an error.
    if (config->contexts.empty()) {
        console.out << "No contexts configured.\n";
        return {};
    }
    // A failure to resolve the active context does not stop the listing; the names are then
    // printed without a mark. With "dev" and an active "prod" the lines are "  dev" and "* prod".
    auto active = zinthctl_config::resolve_active_context(context, *config);
    for (const auto& [name, settings] : config->contexts) {
        bool marked = active && *active == name;
        console.out << (marked ? "* " : "  ") << printable(name) << '\n';
    }
    return {};
}

// Prints the context that get() and set() would use, so a --context value counts here as well as
// the saved current context. If none can be resolved, that is an error.
Result current_context(Console& console, const std::optional<std::string>& context) {
    auto config = zinthctl_config::load_config();
    if (!config) return fail(config);
    auto name = zinthctl_config::resolve_active_context(context, *config);
    if (!name) return fail(name);
    console.out << printable(*name) << '\n';
    return {};
}

// Creates the context or updates an existing one; options that were not given leave their settings
// as they are.
Result set_context(Console& console, std::string_view name, const SetContextOptions& options) {
    // Checked before the lock, so a bad URL fails without waiting for another zinthctl.
    if (options.server) ZINTH_TRY(checked_server(*options.server));
    bool created = false;
    auto lock = lock_folder(console);
    if (!lock) return fail(lock);
    auto updated = zinthctl_config::update_config([&](ZinthCtlConfig& config) -> Result {
        // try_emplace leaves an existing entry untouched and otherwise adds an empty one.
        // `inserted` tells the two apart, for the checks below and for the success line.
        auto [entry, inserted] = config.contexts.try_emplace(std::string(name));
        created = inserted;
        if (created) {
            // Only a new name is checked and cleared of old credentials. An updated context keeps
            // its own tokens.
            if (auto fit = zinthctl_config::check_context_name(name); !fit) return fit;
            ZINTH_TRY(zinthctl_config::remove_credentials(name));
        }
        ContextConfig& context = entry->second;
        if (options.server) context.server = options.server;
        if (options.default_tenant) context.default_tenant = options.default_tenant;
        // The section is created only when an OIDC option was given; otherwise changing just the
        // server would leave an OIDC section with empty fields.
        if (options.oidc_issuer || options.oidc_client_id || options.oidc_scopes ||
            options.oidc_client_secret) {
            OidcConfig& oidc = oidc_section(context);
            if (options.oidc_issuer) oidc.issuer = *options.oidc_issuer;
            if (options.oidc_client_id) oidc.client_id = *options.oidc_client_id;
            if (options.oidc_scopes) oidc.scopes = parse_scopes(*options.oidc_scopes);
            if (options.oidc_client_secret) oidc.client_secret = options.oidc_client_secret;
        }
        // A sole context becomes the current one, whether it was just created or only updated.
        // With two contexts and the active one deleted, a later `set-context` on the other makes
        // it current.
        if (config.contexts.size() == 1) config.current_context = std::string(name);
        return {};
    });
    if (!updated) return updated;
    print_success(console, fmt::format("Context \"{}\" {}.", printable(name),
                                       created ? "created" : "updated"));
    return {};
}

Result delete_context(Console& console, std::string_view name) {
    auto lock = lock_folder(console);
    if (!lock) return fail(lock);
    auto updated = zinthctl_config::update_config([&](ZinthCtlConfig& config) -> Result {
        // erase returns how many entries it removed, so 0 means that the name was not configured.
        if (config.contexts.erase(std::string(name)) == 0) {
            return std::unexpected(
                ConfigError::config(fmt::format("context '{}' not found", name)));
        }
        ZINTH_TRY(zinthctl_config::remove_credentials(name));
        if (config.current_context == name) {
            // Written before the save, and so also when the save then fails.
            console.err << "Warning: deleted the active context. Run `zinthctl config "
                           "use-context <name>` to set a new one.\n";
            console.err.flush();
            // No other context is chosen in its place; the user has to name one.
            config.current_context.reset();
        }
        return {};
    });
    if (!updated) return updated;
    print_success(console, fmt::format("Context \"{}\" deleted.", printable(name)));
    return {};
}

// Moves the settings, the current-context mark and then the credentials to the new name. The first
// two change in one update of the configuration.
Result rename_context(Console& console, std::string_view old_name, std::string_view new_name) {
    auto lock = lock_folder(console);
    if (!lock) return fail(lock);
    auto updated = zinthctl_config::update_config([&](ZinthCtlConfig& config) -> Result {
        // extract takes the entry out of the map, so the settings move with the node and only its
        // key changes. Until insert puts it back, the configuration lacks this context and must
        // not be saved.
        auto node = config.contexts.extract(std::string(old_name));
        if (node.empty()) {
            return std::unexpected(
                ConfigError::config(fmt::format("context '{}' not found", old_name)));
        }
        // The old entry is already out of the map, so renaming a context to its own name passes
        // this check. That case also skips the removal below, which would delete the context's own
        // tokens.
        if (config.contexts.contains(std::string(new_name))) {
            return std::unexpected(
                ConfigError::config(fmt::format("context '{}' already exists", new_name)));
        }
        if (auto fit = zinthctl_config::check_context_name(new_name); !fit) return fit;
        // What a killed command left under the new name is not the renamed context's.
        if (new_name != old_name) ZINTH_TRY(zinthctl_config::remove_credentials(new_name));
        node.key() = std::string(new_name);
        // insert finds no equal key, since the new name was checked above, so the node cannot be
        // dropped.
        config.contexts.insert(std::move(node));
        if (config.current_context == old_name) config.current_context = std::string(new_name);
        return {};
    });
    if (!updated) return updated;
    // Killed before this, the tokens stay under the old name, which no context has now; they
    // are removed where a context takes that name.
    if (auto moved = zinthctl_config::rename_credentials(old_name, new_name); !moved) return moved;
    print_success(console, fmt::format("Context renamed: \"{}\" \u2192 \"{}\".",
                                       printable(old_name), printable(new_name)));
    return {};
}

namespace {

using cli::ConfigAction;

// One overload for each action, so std::visit fails to compile when an action is added without
// one. It holds only references and lives for the single visit in run().
struct ConfigDispatch {
    Console& console;
    const std::optional<std::string>& context;

    Result operator()(const ConfigAction::Init&) const { return init(console); }
    Result operator()(const ConfigAction::View&) const { return view(console); }
    Result operator()(const ConfigAction::Path&) const { return path(console); }
    Result operator()(const ConfigAction::Get& get) const {
        // The `config::` is needed because the parameter `get` hides the function of the same
        // name; `set` below is the same case.
        return config::get(console, get.key, context);
    }
    Result operator()(const ConfigAction::Set& set) const {
        return config::set(console, set.key, set.value, context);
    }
    Result operator()(const ConfigAction::UseContext& use) const {
        // The global --context value is not passed on here: this command, like set, delete and
        // rename of a context, takes its names from its own arguments.
        return use_context(console, use.name);
    }
    Result operator()(const ConfigAction::GetContexts&) const {
        return get_contexts(console, context);
    }
    Result operator()(const ConfigAction::CurrentContext&) const {
        return current_context(console, context);
    }
    Result operator()(const ConfigAction::SetContext& set) const {
        // The values are matched by position and the fields all have one type, so a wrong order
        // would still compile. Keep it the same as in SetContextOptions.
        return set_context(
            console, set.name,
            SetContextOptions{set.server, set.default_tenant, set.oidc_issuer, set.oidc_client_id,
                              set.oidc_scopes, set.oidc_client_secret});
    }
    Result operator()(const ConfigAction::DeleteContext& del) const {
        return delete_context(console, del.name);
    }
    Result operator()(const ConfigAction::RenameContext& rename) const {
        return rename_context(console, rename.old, rename.new_);
    }
};

}  // namespace

std::expected<void, CliError> run(const cli::ConfigAction& action,
                                  const std::optional<std::string>& context, Console& console) {
    auto result = std::visit(ConfigDispatch{console, context}, action.value);
    if (!result) return std::unexpected(CliError::from_config(result.error()));
    return {};
}

}  // namespace zinthctl::commands::config
