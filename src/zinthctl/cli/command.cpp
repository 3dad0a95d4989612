/*
 * Turns the words the parser accepted into one typed Cli record. Cli::parse builds the command
 * table, lets parse_words match the arguments and hands the result to fill_cli, where a Filler
 * reads the root options and then descends one level per sub-command to build the matching variant
 * alternative. Help, version and usage reports from the parser pass through unchanged. Filling
 * stops at the first failure, and the message travels up as a FillError until fill_cli renders it
 * with exit status 2.
 */
#include "zinthctl/cli/command.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "zinthctl/cli/render.hpp"

namespace zinthctl::cli {

namespace {

// A failure to fill the record, with the message the parser reports.
struct FillError {
    std::string message;
};

template <typename T>
using Filled = std::expected<T, FillError>;

// Also reported for a value that is present but matches no known name or is no UUID, as choice and
// rollback do.
FillError missing(std::string_view field) {
    return {fmt::format("the following required argument was not provided: {}", field)};
}

// The position is the result that counts: callers cast it to an enum, so the order of each name
// list carries meaning.
std::optional<size_t> index_of(std::span<const std::string_view> names, std::string_view word) {
    const auto it = std::ranges::find(names, word);
    if (it == names.end()) return std::nullopt;
    return static_cast<size_t>(it - names.begin());
}

// Levels count from the root: in "config set", level 0 holds the root options, level 1 is config
// and level 2 is set. Each value is looked up at the level of the command that declares it.
class Filler {
  public:
    explicit Filler(const ParsedLine& line) : line_(line) {}

    Filled<Cli> cli() {
        Cli cli;
        cli.server = line_.value(0, "server");
        cli.token = line_.value(0, "token");
        cli.context = line_.value(0, "context");
        cli.tenant = line_.value(0, "tenant");
        // The record's default of Table is no fallback here: a line that carries no output value
        // fails, so the parser has to supply the default.
        auto output = choice<OutputFormat>(0, "output", OUTPUT_FORMAT_NAMES);
        if (!output) return std::unexpected(output.error());
        cli.output = *output;
        auto command = top_command();
        if (!command) return std::unexpected(command.error());
        cli.command = std::move(*command);
        return cli;
    }

  private:
    // The name of the sub-command chosen below `level`.
    Filled<std::string_view> chosen(size_t level) const {
        // The root itself is levels[0], so a line with no sub-command has size 1 and chosen(0)
        // fails on 1 >= 1.
        if (level + 1 >= line_.levels.size()) {
            return std::unexpected(FillError{"a subcommand is required but one was not provided"});
        }
        return line_.levels[level + 1].spec->name;
    }

    static FillError unrecognized(std::string_view name) {
        return {fmt::format("the subcommand '{}' wasn't recognized", name)};
    }

    // For values the command cannot do without. Optional ones are read with line_.value directly,
    // so their absence stays visible in the record.
    Filled<std::string> text(size_t level, std::string_view id) const {
        auto value = line_.value(level, id);
        if (!value) return std::unexpected(missing(id));
        return std::move(*value);
    }

    // Names must stand in the order of the enum's members, since the index is cast unchecked: for
    // OutputFormat, index 2 becomes Yaml. A new member therefore needs its name at the same place
    // in the list.
    template <typename Enum>
    Filled<Enum> choice(size_t level, std::string_view id,
                        std::span<const std::string_view> names) const {
        const auto value = line_.value(level, id);
        const auto index = value ? index_of(names, *value) : std::nullopt;
        if (!index) return std::unexpected(missing(id));
        return static_cast<Enum>(*index);
    }

    // Takes the level of the verb, while the resource word and its name sit one deeper: for "get"
    // at level 1, both are read from level 2. An omitted name is no error and leaves the field
    // empty. RESOURCE_WORDS must follow the order of ResourceKind.
    Filled<Resource> resource(size_t level) const {
        auto name = chosen(level);
        if (!name) return std::unexpected(name.error());
        const auto index = index_of(RESOURCE_WORDS, *name);
        if (!index) return std::unexpected(unrecognized(*name));
        return Resource{static_cast<ResourceKind>(*index), line_.value(level + 1, "name")};
    }

    Filled<Command> top_command() const {
        auto name = chosen(0);
        if (!name) return std::unexpected(name.error());
        const std::string_view word = *name;
        // Each make returns a different alternative of Command, hence the generic parameter; it
        // runs only once the resource has been read, so no command is built around a failed one.
        auto with_resource = [&](auto make) -> Filled<Command> {
            auto kind = resource(1);
            if (!kind) return std::unexpected(kind.error());
            return Command{make(std::move(*kind))};
        };
        if (word == "get") return with_resource([](Resource r) { return Command::Get{r}; });
        if (word == "describe") {
            return with_resource([](Resource r) { return Command::Describe{r}; });
        }
        if (word == "apply") {
            auto file = text(1, "file");
            if (!file) return std::unexpected(file.error());
            return Command{Command::Apply{*file, line_.flag(1, "dry_run")}};
        }
        if (word == "delete") {
            return with_resource([&](Resource r) {
                // The flag belongs to delete itself, so it is read at level 1 although the
                // resource sits at level 2.
                return Command::Delete{r, line_.flag(1, "yes")};
            });
        }
        if (word == "history") {
            return with_resource([](Resource r) { return Command::History{r}; });
        }
        if (word == "rollback") return rollback();
        if (word == "config") {
            auto action = config_action();
            if (!action) return std::unexpected(action.error());
            return Command{Command::Config{std::move(*action)}};
        }
        if (word == "login") return Command{Command::Login{}};
        if (word == "whoami") return Command{Command::Whoami{}};
        if (word == "calculate") return calculate();
        if (word == "completions") {
            auto shell = choice<Shell>(1, "shell", SHELL_NAMES);
            if (!shell) return std::unexpected(shell.error());
            return Command{Command::Completions{*shell}};
        }
        return std::unexpected(unrecognized(word));
    }

    // The id is checked before the resource, so when both are wrong the message names history_id.
    Filled<Command> rollback() const {
        const auto id = line_.value(1, "history_id");
        if (!id) return std::unexpected(missing("history_id"));
        const auto uuid = parse_uuid(*id);
        if (!uuid) return std::unexpected(missing("history_id"));
        auto kind = resource(1);
        if (!kind) return std::unexpected(kind.error());
        return Command{Command::Rollback{*uuid, std::move(*kind)}};
    }

    // Only file and format can fail here; target and params_file may be absent and are passed on
    // as they are.
    Filled<Command> calculate() const {
        auto file = text(1, "file");
        if (!file) return std::unexpected(file.error());
        Command::Calculate calculate;
        calculate.file = std::move(*file);
        calculate.target = line_.value(1, "target");
        calculate.sets = line_.all_values(1, "sets");
        calculate.params_file = line_.value(1, "params_file");
        auto format = choice<ResultFormat>(1, "format", RESULT_FORMAT_NAMES);
        if (!format) return std::unexpected(format.error());
        calculate.format = *format;
        return Command{std::move(calculate)};
    }

    // The action's word is the sub-command below config, so chosen(1) finds it at level 2, and
    // that is also where its arguments are read.
    Filled<ConfigAction> config_action() const {
        auto name = chosen(1);
        if (!name) return std::unexpected(name.error());
        const std::string_view word = *name;
        constexpr size_t LEVEL = 2;
        if (word == "init") return ConfigAction{ConfigAction::Init{}};
        if (word == "view") return ConfigAction{ConfigAction::View{}};
        if (word == "path") return ConfigAction{ConfigAction::Path{}};
        if (word == "get-contexts") return ConfigAction{ConfigAction::GetContexts{}};
        if (word == "current-context") return ConfigAction{ConfigAction::CurrentContext{}};
        if (word == "get") {
            auto key = text(LEVEL, "key");
            if (!key) return std::unexpected(key.error());
            return ConfigAction{ConfigAction::Get{std::move(*key)}};
        }
        if (word == "set") {
            auto key = text(LEVEL, "key");
            if (!key) return std::unexpected(key.error());
            auto value = text(LEVEL, "value");
            if (!value) return std::unexpected(value.error());
            return ConfigAction{ConfigAction::Set{std::move(*key), std::move(*value)}};
        }
        // Both actions take nothing but a context name, so they share the reading and part only
        // when the record is built.
        if (word == "use-context" || word == "delete-context") {
            auto context = text(LEVEL, "name");
            if (!context) return std::unexpected(context.error());
            if (word == "use-context") return ConfigAction{ConfigAction::UseContext{*context}};
            return ConfigAction{ConfigAction::DeleteContext{*context}};
        }
        if (word == "set-context") return set_context();
        if (word == "rename-context") {
            auto old = text(LEVEL, "old");
            if (!old) return std::unexpected(old.error());
            auto new_name = text(LEVEL, "new");
            if (!new_name) return std::unexpected(new_name.error());
            return ConfigAction{ConfigAction::RenameContext{*old, *new_name}};
        }
        return std::unexpected(unrecognized(word));
    }

    // Only the name is required. An option that was not given stays absent, which keeps it
    // distinct from one given as empty text. The initializers must follow the order in which
    // SetContext declares its fields, or the code does not compile.
    Filled<ConfigAction> set_context() const {
        constexpr size_t LEVEL = 2;
        auto name = text(LEVEL, "name");
        if (!name) return std::unexpected(name.error());
        return ConfigAction{ConfigAction::SetContext{
            .name = std::move(*name),
            .server = line_.value(LEVEL, "server"),
            .default_tenant = line_.value(LEVEL, "default_tenant"),
            .oidc_issuer = line_.value(LEVEL, "oidc_issuer"),
            .oidc_client_id = line_.value(LEVEL, "oidc_client_id"),
            .oidc_scopes = line_.value(LEVEL, "oidc_scopes"),
            .oidc_client_secret = line_.value(LEVEL, "oidc_client_secret")}};
    }

    // Not owned: the line has to outlive the Filler, which holds in fill_cli, where the Filler
    // lives for a single expression.
    const ParsedLine& line_;
};

}  // namespace

std::expected<Cli, ParseReport> fill_cli(const ParsedLine& line) {
    auto cli = Filler(line).cli();
    if (cli) return std::move(*cli);
    // The table is built again only on failure, because a ParsedLine alone does not give the root
    // usage that the message is shown with.
    const CommandSpec root = command_table();
    return std::unexpected(ParseReport{render_error({cli.error().message}, {&root}), 2});
}

std::expected<Cli, ParseReport> Cli::parse(std::span<const std::string> args,
                                           const Environment& env) {
    // The parsed levels reach their spec through a pointer, so the table is kept in this frame
    // until fill_cli has read the names.
    const CommandSpec root = command_table();
    auto line = parse_words(root, args, env);
    if (!line) return std::unexpected(std::move(line.error()));
    return fill_cli(*line);
}

// Relies on SHELL_NAMES standing in the order of Shell: index 1 gives Elvish and index 4 gives
// Zsh.
std::optional<Shell> shell_of(std::string_view name) {
    const auto index = index_of(SHELL_NAMES, name);
    if (!index) return std::nullopt;
    return static_cast<Shell>(*index);
}

}  // namespace zinthctl::cli
