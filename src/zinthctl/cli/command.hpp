// The typed command record of one invocation, filled from the parsed command line.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zinthctl/cli/parser.hpp"
#include "zinthctl/cli/resource_kind.hpp"
#include "zinthctl/cli/text.hpp"
#include "zinthctl/env.hpp"

namespace zinthctl::cli {

enum class OutputFormat { Table, Json, Yaml };
enum class ResultFormat { Table, Json, Csv, Parquet };
enum class Shell { Bash, Elvish, Fish, Powershell, Zsh };

// The shell of one of SHELL_NAMES, matched exactly; none for any other name.
std::optional<Shell> shell_of(std::string_view name);

// The kind of resource a command acts on, with the name as typed (absent when omitted).
struct Resource {
    ResourceKind kind = ResourceKind::Tenants;
    std::optional<std::string> name;

    // Data sources, data views and outputs live inside a tenant; tenants do not.
    bool tenant_scoped() const { return row_of(kind).tenant_scoped; }
    bool operator==(const Resource&) const = default;
};

struct ConfigAction {
    struct Init {
        bool operator==(const Init&) const = default;
    };
    struct View {
        bool operator==(const View&) const = default;
    };
    struct Path {
        bool operator==(const Path&) const = default;
    };
    struct Get {
        std::string key;
        bool operator==(const Get&) const = default;
    };
    struct Set {
        std::string key;
        std::string value;
        bool operator==(const Set&) const = default;
    };
    struct UseContext {
        std::string name;
        bool operator==(const UseContext&) const = default;
    };
    struct GetContexts {
        bool operator==(const GetContexts&) const = default;
    };
    struct CurrentContext {
        bool operator==(const CurrentContext&) const = default;
    };
    struct SetContext {
        std::string name;
        std::optional<std::string> server;
        std::optional<std::string> default_tenant;
        std::optional<std::string> oidc_issuer;
        std::optional<std::string> oidc_client_id;
        std::optional<std::string> oidc_scopes;
        std::optional<std::string> oidc_client_secret;
        bool operator==(const SetContext&) const = default;
    };
    struct DeleteContext {
        std::string name;
        bool operator==(const DeleteContext&) const = default;
    };
    struct RenameContext {
        std::string old;
        std::string new_;
        bool operator==(const RenameContext&) const = default;
    };

    std::variant<Init, View, Path, Get, Set, UseContext, GetContexts, CurrentContext, SetContext,
                 DeleteContext, RenameContext>
        value;
    bool operator==(const ConfigAction&) const = default;
};

struct Command {
    struct Get {
        Resource resource;
        bool operator==(const Get&) const = default;
    };
    struct Describe {
        Resource resource;
        bool operator==(const Describe&) const = default;
    };
    struct Apply {
        std::string file;
        bool dry_run = false;
        bool operator==(const Apply&) const = default;
    };
    struct Delete {
        Resource resource;
        bool yes = false;
        bool operator==(const Delete&) const = default;
    };
    struct History {
        Resource resource;
        bool operator==(const History&) const = default;
    };
    struct Rollback {
        Uuid history_id;
        Resource resource;
        bool operator==(const Rollback&) const = default;
    };
    struct Config {
        ConfigAction action;
        bool operator==(const Config&) const = default;
    };
    struct Login {
        bool operator==(const Login&) const = default;
    };
    struct Whoami {
        bool operator==(const Whoami&) const = default;
    };
    struct Calculate {
        std::string file;
        std::optional<std::string> target;
        std::vector<std::string> sets;
        std::optional<std::string> params_file;
        ResultFormat format = ResultFormat::Table;
        bool operator==(const Calculate&) const = default;
    };
    struct Completions {
        Shell shell = Shell::Bash;
        bool operator==(const Completions&) const = default;
    };

    std::variant<Get, Describe, Apply, Delete, History, Rollback, Config, Login, Whoami, Calculate,
                 Completions>
        value;
    bool operator==(const Command&) const = default;
};

// The parsed command line: the connection settings (option, else environment variable), the
// output format of resource views, and the one chosen command.
struct Cli {
    std::optional<std::string> server;
    std::optional<std::string> token;
    std::optional<std::string> context;
    std::optional<std::string> tenant;
    OutputFormat output = OutputFormat::Table;
    Command command;

    bool operator==(const Cli&) const = default;

    // Parses `args` (without the program name) against a fresh command table. On help,
    // version or a usage error, yields the report to print and the exit status.
    static std::expected<Cli, ParseReport> parse(std::span<const std::string> args,
                                                 const Environment& env);
};

// Fills the record from what the parser accepted. A failure here means the table and the
// record disagree; it is reported against the root usage.
std::expected<Cli, ParseReport> fill_cli(const ParsedLine& line);

}  // namespace zinthctl::cli
