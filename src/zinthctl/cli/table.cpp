/*
 * Builds the tree of commands and arguments that the parser and the help pages read, and provides
 * the lookups on it. Small builders start from a plain option and adjust it, and wrappers such as
 * `choice` and `global` add to what they are given. The tree is assembled first and the root's
 * global options are then copied into each command below, so a lookup at one level needs just that
 * command's own list.
 */
#include "zinthctl/cli/table.hpp"

#include <algorithm>
#include <iterator>
#include <span>

namespace zinthctl::cli {

// The result points into `args`, so adding an argument afterwards may invalidate it. Look
// arguments up once the table is complete.
const ArgSpec* CommandSpec::find_arg(std::string_view id) const {
    const auto it = std::ranges::find(args, id, &ArgSpec::id);
    return it == args.end() ? nullptr : &*it;
}

const ArgSpec* CommandSpec::find_long(std::string_view name) const {
    for (const ArgSpec& arg : args) {
        // Positionals have an empty long name. Without the first test the word "--=x", whose name
        // part is empty, would match one of them.
        if (!arg.is_positional() && arg.long_name == name) return &arg;
    }
    return nullptr;
}

// The first match wins. Inherited globals are appended after a command's own arguments, so an own
// short letter would take precedence over the same letter of a global.
const ArgSpec* CommandSpec::find_short(char letter) const {
    for (const ArgSpec& arg : args) {
        if (!arg.is_positional() && arg.short_name == letter) return &arg;
    }
    return nullptr;
}

// An alias leads to the same spec as the real name, so `get tenant` appears as `get tenants` in
// usage lines.
const CommandSpec* CommandSpec::find_subcommand(std::string_view word) const {
    for (const CommandSpec& sub : subcommands) {
        if (sub.name == word ||
            std::ranges::find(sub.hidden_aliases, word) != sub.hidden_aliases.end()) {
            return &sub;
        }
    }
    return nullptr;
}

namespace {

// Copies the views and not the characters, so the text behind `names` must live as long as the
// table.
std::vector<std::string_view> names_of(std::span<const std::string_view> names) {
    return std::vector<std::string_view>(names.begin(), names.end());
}

ArgSpec option(std::string_view id, std::string_view long_name, std::string_view value_name,
               std::string_view help) {
    ArgSpec arg;
    arg.id = id;
    arg.long_name = long_name;
    arg.value_name = value_name;
    arg.help = help;
    return arg;
}

// The empty long name marks that there is nothing to type but the value. The order in which
// positionals are listed in a command is the order in which words fill them.
ArgSpec positional(std::string_view id, std::string_view value_name, std::string_view help,
                   bool required, Completer completer = Completer::None) {
    ArgSpec arg = option(id, "", value_name, help);
    arg.kind = ArgKind::Positional;
    arg.required = required;
    arg.completer = completer;
    return arg;
}

// A `short_name` of 0 means that there is no short form, as for `--dry-run`.
ArgSpec flag(std::string_view id, std::string_view long_name, char short_name,
             std::string_view help) {
    ArgSpec arg = option(id, long_name, "", help);
    arg.short_name = short_name;
    arg.kind = ArgKind::Flag;
    return arg;
}

// An empty `env` means that no variable is consulted for the option.
ArgSpec global(ArgSpec arg, std::string_view env, Completer completer) {
    arg.global = true;
    arg.env = env;
    arg.completer = completer;
    return arg;
}

ArgSpec choice(ArgSpec arg, std::span<const std::string_view> names) {
    arg.type = ValueType::Choice;
    arg.possible_values = names_of(names);
    // The first name becomes the default, so reordering a name table changes behaviour. `names`
    // must not be empty, as `front` needs an element.
    arg.default_value = names.front();
    return arg;
}

CommandSpec command(std::string_view name, std::string_view about, std::vector<ArgSpec> args = {},
                    std::vector<CommandSpec> subcommands = {}) {
    CommandSpec spec;
    spec.name = name;
    spec.about = about;
    spec.args = std::move(args);
    spec.subcommands = std::move(subcommands);
    return spec;
}

// A command that requires one of `subcommands` below it, showing its help when given alone.
CommandSpec group(std::string_view name, std::string_view about, std::vector<ArgSpec> args,
                  std::vector<CommandSpec> subcommands) {
    CommandSpec spec = command(name, about, std::move(args), std::move(subcommands));
    spec.subcommand_required = true;
    // Takes effect together with `subcommand_required`: the parser looks at it when a required
    // subcommand is missing and no option was given.
    spec.help_when_empty = true;
    return spec;
}

// Makes one subcommand per row of the kinds table, so a new row shows up under each command that
// uses this list. The name is optional to the parser; a command that cannot do without one has to
// check for itself.
std::vector<CommandSpec> resource_kinds() {
    std::vector<CommandSpec> kinds;
    for (const ResourceKindRow& row : RESOURCE_KINDS) {
        // The reference is used up within this round, before the next `emplace_back` can move the
        // elements.
        CommandSpec& kind = kinds.emplace_back(
            command(row.plural, row.about,
                    {positional("name", "NAME", "Resource name (omit to list all)", false,
                                Completer::names_of(row.kind))}));
        kind.hidden_aliases = {row.singular};
    }
    return kinds;
}

// The parser accepts a lone "-" as an option's value, which is what lets `-f -` stand for standard
// input.
ArgSpec file_option(std::string_view help, Completer completer) {
    ArgSpec file = option("file", "file", "FILE", help);
    file.short_name = 'f';
    file.required = true;
    file.completer = completer;
    return file;
}

std::vector<ArgSpec> apply_args() {
    return {file_option("Path to YAML manifest file (use - for stdin)", Completer::FilesOrStdin),
            flag("dry_run", "dry-run", 0, "Validate only, do not persist changes")};
}

std::vector<ArgSpec> calculate_args() {
    ArgSpec sets = option("sets", "set", "KEY=VALUE",
                          "Set or override a parameter (repeatable, format: key=value)");
    // Lets the option be repeated, one value each time: `--set a=1 --set b=2` yields "a=1" and
    // "b=2" from `all_values`, whereas `value` would give just the last. `--set=a=1` works too,
    // because the word is split at its first '='.
    sets.kind = ArgKind::Multi;
    ArgSpec params_file = option("params_file", "params-file", "PARAMS_FILE",
                                 "Load parameters from a JSON/YAML file");
    params_file.completer = Completer::Files;
    return {
        file_option("Path to calculation file (JSON or YAML, use - for stdin)",
                    Completer::FilesOrStdin),
        option("target", "target", "TARGET", "Override target node name from the file"),
        sets,
        params_file,
        choice(option("format", "format", "FORMAT", "Result output format (default: table)"),
               RESULT_FORMAT_NAMES),
    };
}

// Belongs to `rollback` itself and is not global, so it has to stand before the kind: `rollback
// --to ID outputs NAME`. Once the parser has entered `outputs`, it no longer finds this option.
// The `--yes` of `delete` follows the same rule.
ArgSpec rollback_to() {
    ArgSpec to = option("history_id", "to", "HISTORY_ID", "History entry ID to rollback to");
    to.required = true;
    to.type = ValueType::Uuid;
    return to;
}

ArgSpec shell_arg() {
    ArgSpec shell = positional("shell", "SHELL", "Shell to generate completions for", true);
    // Sets the choice by hand instead of through `choice`, which would add a default; the parser
    // would then fill it in and the shell would no longer be required.
    shell.type = ValueType::Choice;
    shell.possible_values = names_of(SHELL_NAMES);
    return shell;
}

std::vector<CommandSpec> config_subcommands() {
    // The view is local, but its literal lives for the whole program, so the specs may keep
    // pointing at it.
    constexpr std::string_view KEY_HELP = "Config key (e.g. server, default-tenant, oidc.issuer)";
    return {
        command("init", "Interactive first-time setup"),
        command("view", "Show the full configuration"),
        command("path", "Print the config file path"),
        command("get", "Get a config value", {positional("key", "KEY", KEY_HELP, true)}),
        command("set", "Set a config value",
                {positional("key", "KEY", KEY_HELP, true, Completer::ConfigKeys),
                 positional("value", "VALUE", "Value to set", true)}),
        command("use-context", "Switch the active context",
                {positional("name", "NAME", "Context name to switch to", true,
                            Completer::ContextNames)}),
        command("get-contexts", "List all contexts"),
        command("current-context", "Show the active context name"),
        command(
            "set-context", "Create or update a context",
            {positional("name", "NAME", "Context name", true, Completer::ContextNames),
             option("server", "server", "SERVER", "Server URL"),
             option("default_tenant", "default-tenant", "DEFAULT_TENANT", "Default tenant"),
             option("oidc_issuer", "oidc-issuer", "OIDC_ISSUER", "OIDC issuer URL"),
             option("oidc_client_id", "oidc-client-id", "OIDC_CLIENT_ID", "OIDC client ID"),
             option("oidc_scopes", "oidc-scopes", "OIDC_SCOPES", "OIDC scopes (comma-separated)"),
             option("oidc_client_secret", "oidc-client-secret", "OIDC_CLIENT_SECRET",
                    "OIDC client secret (for client credentials / machine-to-machine "
                    "auth)")}),
        command(
            "delete-context", "Delete a context",
            {positional("name", "NAME", "Context name to delete", true, Completer::ContextNames)}),
        command("rename-context", "Rename a context",
                {positional("old", "OLD", "Current context name", true, Completer::ContextNames),
                 positional("new", "NEW", "New context name", true)}),
    };
}

// Copies the global options of `parent` into every sub-command below it that does not
// declare an argument with the same id; such an own argument replaces the global one there.
void inherit_globals(CommandSpec& command, const std::vector<ArgSpec>& globals) {
    for (const ArgSpec& global : globals) {
        // Appended at the end, so a command's help lists its own options before the shared ones.
        if (command.find_arg(global.id) == nullptr) command.args.push_back(global);
    }
    for (CommandSpec& sub : command.subcommands) inherit_globals(sub, globals);
}

}  // namespace

// The order here is the order of the options in the root's help. Each call builds a fresh list.
std::vector<ArgSpec> global_options() {
    ArgSpec token = global(option("token", "token", "TOKEN",
                                  "Authentication token (overrides config file and "
                                  "ZINTHCTL_TOKEN env)"),
                           "ZINTHCTL_TOKEN", Completer::None);
    // Keeps the token itself out of the help page, which would otherwise print the variable's
    // value.
    token.show_env_value = false;
    ArgSpec tenant = global(
        option("tenant", "tenant", "TENANT", "Tenant name (required for tenant-scoped resources)"),
        "ZINTHCTL_TENANT", Completer::names_of(ResourceKind::Tenants));
    tenant.short_name = 't';
    ArgSpec output =
        global(choice(option("output", "output", "OUTPUT", "Output format"), OUTPUT_FORMAT_NAMES),
               "", Completer::None);
    output.short_name = 'o';
    return {
        global(option("server", "server", "SERVER",
                      "Server URL (overrides config file and ZINTHCTL_SERVER env)"),
               "ZINTHCTL_SERVER", Completer::None),
        token,
        global(option("context", "context", "CONTEXT",
                      "Context to use (overrides currentContext in config)"),
               "ZINTHCTL_CONTEXT", Completer::ContextNames),
        tenant,
        output,
    };
}

std::optional<ArgSpec> global_option(std::string_view id) {
    for (ArgSpec& arg : global_options()) {
        // Moving out is fine here: the list is a temporary that the loop keeps alive and that is
        // thrown away afterwards.
        if (arg.id == id) return std::move(arg);
    }
    return std::nullopt;
}

CommandSpec command_table() {
    CommandSpec root = group(
        PROGRAM_NAME, PROGRAM_ABOUT, global_options(),
        {
            group("get", "List or get resources", {}, resource_kinds()),
            group("describe", "Show detailed information about a resource", {}, resource_kinds()),
            command("apply", "Create or update resources from a YAML manifest", apply_args()),
            group("delete", "Delete a resource",
                  {flag("yes", "yes", 'y', "Skip confirmation prompt")}, resource_kinds()),
            group("history", "Show change history for a resource", {}, resource_kinds()),
            group("rollback", "Rollback a resource to a previous history entry", {rollback_to()},
                  resource_kinds()),
            group("config", "Manage CLI configuration", {}, config_subcommands()),
            command("login", "Authenticate via OIDC Device Authorization Flow"),
            command("whoami", "Show current identity (decode JWT)"),
            command("calculate", "Run a calculation from a file", calculate_args()),
            command("completions", "Generate shell completions", {shell_arg()}),
        });
    // Set on the root alone, so `--version` and `-V` are accepted before a subcommand and are
    // unknown options after one.
    root.version = PROGRAM_VERSION;
    const std::vector<ArgSpec> globals = root.args;
    // Starts at the root's children, since the root already holds the globals, and must run after
    // the tree is complete; a command added later would lack them.
    for (CommandSpec& sub : root.subcommands) inherit_globals(sub, globals);
    return root;
}

}  // namespace zinthctl::cli
