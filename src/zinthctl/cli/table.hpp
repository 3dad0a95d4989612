// The command table: the whole command line of zinthctl as data. The parser, the help and
// error pages, and shell completion all read this one table.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "zinthctl/cli/resource_kind.hpp"

namespace zinthctl::cli {

enum class ArgKind {
    Flag,        // no value; present or not
    Single,      // one value, at most one occurrence per command level
    Multi,       // one value per occurrence, any number of occurrences
    Positional,  // a word that is not an option
};

enum class ValueType {
    Text,    // any valid UTF-8 text, the empty text included
    Uuid,    // a UUID in one of its common text forms
    Choice,  // one of `possible_values`, matched exactly
};

// How shell completion offers values of an argument. The functions behind the completers
// live with the completion feature; the table only names them.
struct Completer {
    enum class Source {
        None,
        Files,          // stock path completer, files only
        FilesOrStdin,   // as Files, plus "-" (standard input) for an empty word
        ConfigKeys,     // complete_config_keys
        ContextNames,   // complete_context_names
        ResourceNames,  // complete_resource_names: the names of `kind` on the server
    };
    using enum Source;

    Source source = None;
    ResourceKind kind = ResourceKind::Tenants;  // for ResourceNames

    constexpr Completer() = default;
    constexpr Completer(Source source) : source(source) {}  // implicit: a completer is its source
    static constexpr Completer names_of(ResourceKind kind) {
        Completer completer(ResourceNames);
        completer.kind = kind;
        return completer;
    }
    bool operator==(const Completer&) const = default;
};

struct ArgSpec {
    std::string_view id;          // the name under which the parsed value is stored
    std::string_view long_name;   // without "--"; empty for a positional
    char short_name = 0;          // 0 when there is none
    std::string_view value_name;  // shown as <VALUE_NAME>; empty for a flag
    std::string_view help;
    ArgKind kind = ArgKind::Single;
    bool required = false;
    bool global = false;             // accepted on every command level below its own
    std::string_view env;            // environment fallback, empty when there is none
    bool show_env_value = true;      // false: help names the variable but never its value
    std::string_view default_value;  // empty when there is none
    ValueType type = ValueType::Text;
    std::vector<std::string_view> possible_values;  // for ValueType::Choice, in order
    Completer completer;

    bool takes_value() const { return kind != ArgKind::Flag; }
    bool is_positional() const { return kind == ArgKind::Positional; }
};

struct CommandSpec {
    std::string_view name;
    std::string_view about;
    std::string_view version;                      // root only
    std::vector<std::string_view> hidden_aliases;  // accepted, never listed
    std::vector<ArgSpec> args;                     // own arguments, then inherited globals
    std::vector<CommandSpec> subcommands;
    bool subcommand_required = false;
    bool help_when_empty = false;  // show help instead of an error when nothing was given

    bool has_subcommands() const { return !subcommands.empty(); }
    const ArgSpec* find_arg(std::string_view id) const;
    // The option (never a positional) with this long name, without "--", or short letter.
    const ArgSpec* find_long(std::string_view name) const;
    const ArgSpec* find_short(char letter) const;
    const CommandSpec* find_subcommand(std::string_view word) const;  // name or alias
};

inline constexpr std::string_view PROGRAM_NAME = "zinthctl";
inline constexpr std::string_view PROGRAM_ABOUT = "Zinth Engine CLI";
inline constexpr std::string_view PROGRAM_VERSION = ZINTHCTL_VERSION;  // project(VERSION)

inline constexpr std::string_view OUTPUT_FORMAT_NAMES[] = {"table", "json", "yaml"};
inline constexpr std::string_view RESULT_FORMAT_NAMES[] = {"table", "json", "csv", "parquet"};
inline constexpr std::string_view SHELL_NAMES[] = {"bash", "elvish", "fish", "powershell", "zsh"};
// The keys of `config get` and `config set`, in the order completion offers them.
inline constexpr std::string_view CONFIG_KEYS[] = {
    "server",      "default-tenant",     "oidc.issuer", "oidc.client-id",
    "oidc.scopes", "oidc.client-secret", "auth.token",  "auth.token-command"};

// The global options, accepted on every command level; one of them by id, none when there is
// no global option with that id.
std::vector<ArgSpec> global_options();
std::optional<ArgSpec> global_option(std::string_view id);

// Builds the complete table, global options copied down into every sub-command that does not
// declare an argument with the same id.
CommandSpec command_table();

}  // namespace zinthctl::cli
