// Cli::parse over whole command lines: the record it fills, and the reports that end the
// program (stream, status and the pinned message fragments).
#include <gtest/gtest.h>

#include "zinthctl/cli/command.hpp"

namespace zinthctl::cli {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The environment comes from the map alone, so variables set on the machine that runs the tests
// cannot change a result.
std::expected<Cli, ParseReport> parse(const std::vector<std::string>& args, Env env = {}) {
    return Cli::parse(args, fixed_environment(std::move(env)));
}

// The other fields keep their defaults, so comparing with this record also demands that parsing
// left tenant, context, server and token alone.
template <typename Variant>
Cli record(Variant command) {
    Cli cli;
    cli.command.value = std::move(command);
    return cli;
}

template <typename Variant>
ConfigAction action(Variant value) {
    ConfigAction result;
    result.value = std::move(value);
    return result;
}

// Without a name the resource stands for the whole kind, as in `get tenants`.
Resource kind(ResourceKind k, std::optional<std::string> name = std::nullopt) {
    return Resource{k, std::move(name)};
}

// Rollback cases write this id once in capitals and once without hyphens; both spellings have to
// give the same value.
const Uuid HISTORY_ID = *parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");

struct RecordCase {
    std::vector<std::string> args;
    Env env;
    Cli expected;
};

// Works on its own copy and returns it, so a case can state its expected Cli in one expression
// that names only the fields that differ.
Cli with(Cli cli, auto change) {
    change(cli);
    return cli;
}

TEST(CliParse, FillsTheRecord) {
    using RK = ResourceKind;
    // An option given at two levels takes the deeper value: `--server a get --server b tenants`
    // gives b. `--tenant=` sets an empty text, which differs from leaving the option out. Each
    // --set adds one entry and a comma does not split it, so `a=1` and `b=x,y` make two. After
    // `--`, a word that begins with a dash is read as a name. Singular words such as `output` give
    // the same kind as the plural.
    const RecordCase cases[] = {
        {{"get", "tenants"}, {}, record(Command::Get{kind(RK::Tenants)})},
        {{"get", "tenants", "acme"}, {}, record(Command::Get{kind(RK::Tenants, "acme")})},
        {{"get", "output"}, {}, record(Command::Get{kind(RK::Outputs)})},
        {{"describe", "data-view", "sales"},
         {},
         record(Command::Describe{kind(RK::DataViews, "sales")})},
        {{"get", "data-views", "-t", "acme", "-o", "yaml"},
         {},
         with(record(Command::Get{kind(RK::DataViews)}),
              [](Cli& c) {
                  // Here the options follow the kind, in the next case they stand before `get`;
                  // both must fill the same global fields.
                  c.tenant = "acme";
                  c.output = OutputFormat::Yaml;
              })},
        {{"-t", "acme", "-o", "yaml", "get", "data-views"},
         {},
         with(record(Command::Get{kind(RK::DataViews)}),
              [](Cli& c) {
                  c.tenant = "acme";
                  c.output = OutputFormat::Yaml;
              })},
        {{"get", "data-views", "sales", "-t", "acme", "-o", "json"},
         {},
         with(record(Command::Get{kind(RK::DataViews, "sales")}),
              [](Cli& c) {
                  c.tenant = "acme";
                  c.output = OutputFormat::Json;
              })},
        {{"--server", "a", "get", "--server", "b", "tenants"},
         {},
         with(record(Command::Get{kind(RK::Tenants)}), [](Cli& c) { c.server = "b"; })},
        {{"-o", "json", "get", "tenants", "-o", "yaml"},
         {},
         with(record(Command::Get{kind(RK::Tenants)}),
              [](Cli& c) { c.output = OutputFormat::Yaml; })},
        {{"get", "tenants", "--tenant="},
         {},
         with(record(Command::Get{kind(RK::Tenants)}), [](Cli& c) { c.tenant = ""; })},
        {{"get", "tenants", "-tacme"},
         {},
         with(record(Command::Get{kind(RK::Tenants)}), [](Cli& c) { c.tenant = "acme"; })},
        {{"get", "tenants"},
         {{"ZINTHCTL_TENANT", "acme"}, {"ZINTHCTL_TOKEN", "tok"}},
         with(record(Command::Get{kind(RK::Tenants)}),
              [](Cli& c) {
                  // With no options on the line the variables fill the fields; the next case shows
                  // an option beating its variable.
                  c.tenant = "acme";
                  c.token = "tok";
              })},
        {{"get", "tenants", "-t", "other"},
         {{"ZINTHCTL_TENANT", "acme"}},
         with(record(Command::Get{kind(RK::Tenants)}), [](Cli& c) { c.tenant = "other"; })},
        {{"--context", "prod", "whoami"},
         {{"ZINTHCTL_CONTEXT", "dev"}, {"ZINTHCTL_SERVER", ""}},
         with(record(Command::Whoami{}),
              [](Cli& c) {
                  // The option beats the variable `dev`. ZINTHCTL_SERVER is set but empty, which
                  // counts as a given value, so server becomes an empty text and is not left
                  // unset.
                  c.context = "prod";
                  c.server = "";
              })},
        {{"apply", "-f", "manifest.yaml"}, {}, record(Command::Apply{"manifest.yaml", false})},
        {{"apply", "--dry-run", "--file=-"}, {}, record(Command::Apply{"-", true})},
        {{"delete", "-y", "tenants", "acme"},
         {},
         record(Command::Delete{kind(RK::Tenants, "acme"), true})},
        {{"delete", "tenants", "acme"},
         {},
         record(Command::Delete{kind(RK::Tenants, "acme"), false})},
        {{"rollback", "--to", "67E55044-10B1-426F-9247-BB680E5FE0C8", "data-views", "sales"},
         {},
         record(Command::Rollback{HISTORY_ID, kind(RK::DataViews, "sales")})},
        {{"rollback", "--to", "67e5504410b1426f9247bb680e5fe0c8", "data-views", "sales"},
         {},
         record(Command::Rollback{HISTORY_ID, kind(RK::DataViews, "sales")})},
        {{"calculate", "-f", "calc.json"},
         {},
         record(
             Command::Calculate{"calc.json", std::nullopt, {}, std::nullopt, ResultFormat::Table})},
        {{"calculate", "-f", "c.json", "--set", "a=1", "--set", "b=x,y", "--format", "parquet",
          "--target", "t", "--params-file", "p.yaml"},
         {},
         record(
             Command::Calculate{"c.json", "t", {"a=1", "b=x,y"}, "p.yaml", ResultFormat::Parquet})},
        {{"completions", "zsh"}, {}, record(Command::Completions{Shell::Zsh})},
        {{"login"}, {}, record(Command::Login{})},
        {{"get", "tenants", "--", "-dash"}, {}, record(Command::Get{kind(RK::Tenants, "-dash")})},
    };
    for (const RecordCase& c : cases) {
        const auto cli = parse(c.args, c.env);
        ASSERT_TRUE(cli) << testing::PrintToString(c.args) << "\n" << cli.error().text;
        // The whole record is compared, so a value that lands in a field the case does not mention
        // fails too.
        EXPECT_TRUE(*cli == c.expected) << testing::PrintToString(c.args);
    }
}

// ASSERT macros need a function that returns void, so failures are recorded with EXPECT and a
// default action is returned, which keeps a missing result from being read.
ConfigAction config_of(const std::vector<std::string>& args, Env env = {}) {
    const auto cli = parse(args, std::move(env));
    EXPECT_TRUE(cli) << (cli ? "" : cli.error().text);
    if (!cli) return {};
    const auto* config = std::get_if<Command::Config>(&cli->command.value);
    EXPECT_NE(config, nullptr);
    return config ? config->action : ConfigAction{};
}

// Settings other than the name stay unset; a test adds those its command line gives.
ConfigAction::SetContext set_context(std::string name) {
    ConfigAction::SetContext set;
    set.name = std::move(name);
    return set;
}

TEST(CliParse, ConfigSubcommands) {
    using CA = ConfigAction;
    // The output option is global and leaves no trace in the action.
    EXPECT_EQ(config_of({"config", "view", "-o", "json"}), action(CA::View{}));
    EXPECT_EQ(config_of({"config", "get", "server"}), action(CA::Get{"server"}));
    // An empty argument is still an argument: the value becomes empty text and is not reported as
    // missing.
    EXPECT_EQ(config_of({"config", "set", "server", ""}), action(CA::Set{"server", ""}));
    EXPECT_EQ(config_of({"config", "use-context", "prod"}), action(CA::UseContext{"prod"}));
    EXPECT_EQ(config_of({"config", "rename-context", "a", "b"}),
              action(CA::RenameContext{"a", "b"}));
    EXPECT_EQ(config_of({"config", "delete-context", "a"}), action(CA::DeleteContext{"a"}));
    EXPECT_EQ(config_of({"config", "set-context", "c"}), action(set_context("c")));
    CA::SetContext scopes = set_context("c");
    // The scopes stay one text as given; parsing neither splits at the comma nor removes the
    // blank.
    scopes.oidc_scopes = "a, b";
    EXPECT_EQ(config_of({"config", "set-context", "c", "--oidc-scopes", "a, b"}), action(scopes));
}

TEST(CliParse, GetKeyWithContextAfterIt) {
    const auto cli = parse({"config", "get", "server", "--context", "prod"});
    ASSERT_TRUE(cli);
    EXPECT_EQ(cli->context, "prod");
    EXPECT_EQ(std::get<Command::Config>(cli->command.value).action,
              action(ConfigAction::Get{"server"}));
}

// std::get throws when the action holds another alternative, so a line that is no set-context
// cannot pass with a made-up server.
std::optional<std::string> set_context_server(const std::vector<std::string>& args, Env env) {
    const ConfigAction action = config_of(args, std::move(env));
    return std::get<ConfigAction::SetContext>(action.value).server;
}

TEST(CliParse, SetContextServerPrefersItsOwnOptionThenTheGlobalThenTheEnvironment) {
    // The letters tell the sources apart: E is the variable, A the option before `config`, C the
    // one after it and B the one after `set-context`. A beats E, and both C and B beat A.
    const Env env{{"ZINTHCTL_SERVER", "E"}};
    EXPECT_EQ(set_context_server({"config", "set-context", "c", "--default-tenant", "t"}, env),
              "E");
    EXPECT_EQ(set_context_server({"config", "set-context", "c"}, {}), std::nullopt);
    EXPECT_EQ(set_context_server({"--server", "A", "config", "set-context", "c"}, env), "A");
    EXPECT_EQ(
        set_context_server({"--server", "A", "config", "--server", "C", "set-context", "c"}, env),
        "C");
    EXPECT_EQ(
        set_context_server({"--server", "A", "config", "set-context", "c", "--server", "B"}, env),
        "B");
    // The local option also becomes the invocation's server.
    const auto cli = parse({"--server", "A", "config", "set-context", "c", "--server", "B"});
    ASSERT_TRUE(cli);
    EXPECT_EQ(cli->server, "B");
}

// Each of `fragments` must occur in the report and each of `absent` must not; the default lets a
// case leave the latter out.
struct ReportCase {
    std::vector<std::string> args;
    Env env;
    int status;
    std::vector<std::string> fragments;
    std::vector<std::string> absent = {};
};

TEST(CliParse, ReportsHelpVersionAndUsageErrors) {
    // Requested help and version end with 0, the rest with 2. A command given nothing prints its
    // help without `error:`, still with 2; one option or variable is enough to turn that into the
    // `requires a subcommand` error. Only what is missing gets listed, so `rename-context a` names
    // just <NEW>. Options belong to their level: -y must stand before the kind, and `delete
    // tenants acme -y` is refused. Repeating an option within one level is an error, unlike giving
    // it at two levels.
    const ReportCase cases[] = {
        {{"-V"}, {}, 0, {"zinthctl 0.7.0\n"}},
        {{"--version"}, {}, 0, {"zinthctl 0.7.0\n"}},
        {{"--help"}, {}, 0, {"Zinth Engine CLI\n", "Usage: zinthctl"}},
        {{"config", "help", "set-context"}, {}, 0, {"Create or update a context"}},
        {{"help", "get"}, {}, 0, {"List or get resources"}},
        {{}, {}, 2, {"Zinth Engine CLI\n"}, {"error:"}},
        {{"config"}, {}, 2, {"Manage CLI configuration\n"}, {"error:"}},
        {{"rollback"}, {}, 2, {"Rollback a resource"}, {"error:"}},
        {{}, {{"ZINTHCTL_SERVER", "x"}}, 2, {"'zinthctl' requires a subcommand", "get, describe"}},
        {{"config"},
         {{"ZINTHCTL_CONTEXT", "c"}},
         2,
         {"'zinthctl config' requires a subcommand", "init, view, path"}},
        {{"delete", "-y"}, {}, 2, {"'zinthctl delete' requires a subcommand"}},
        {{"-o", "table"}, {}, 2, {"'zinthctl' requires a subcommand"}},
        {{"get", "tenants", "-o", "xml"},
         {},
         2,
         {"invalid value 'xml' for '--output <OUTPUT>'", "[possible values: table, json, yaml]",
          "'yaml'"}},
        {{"-o", "JSON", "get", "tenants"},
         {},
         2,
         {"invalid value 'JSON'", "[possible values: table, json, yaml]"},
         {"tip"}},
        {{"-o", "", "get", "tenants"},
         {},
         2,
         {"a value is required for '--output <OUTPUT>' but none was supplied",
          "[possible values: table, json, yaml]"}},
        {{"-o", "j\xFFson", "get", "tenants"}, {}, 2, {"invalid value 'j\xEF\xBF\xBDson'"}},
        {{"calculate", "-f", "c.json", "--format", "parq"},
         {},
         2,
         {"invalid value 'parq' for '--format <FORMAT>'",
          "[possible values: table, json, csv, parquet]", "'parquet'"}},
        {{"completions", "tcsh"},
         {},
         2,
         {"invalid value 'tcsh' for '<SHELL>'",
          "[possible values: bash, elvish, fish, powershell, zsh]"}},
        {{"completions"},
         {},
         2,
         {"the following required arguments were not provided:", "<SHELL>"}},
        {{"apply"},
         {},
         2,
         {"the following required arguments were not provided:", "--file <FILE>"}},
        {{"rollback", "data-views", "sales"},
         {},
         2,
         {"the following required arguments were not provided:", "--to <HISTORY_ID>"}},
        {{"rollback", "--to", "123", "data-views", "sales"},
         {},
         2,
         {"invalid value '123' for '--to <HISTORY_ID>'"}},
        {{"config", "set"}, {}, 2, {"not provided:\n  <KEY>\n  <VALUE>\n"}},
        {{"config", "rename-context", "a"}, {}, 2, {"not provided:\n  <NEW>\n"}},
        {{"config", "get"}, {}, 2, {"not provided:\n  <KEY>\n"}},
        {{"delete", "tenants", "acme", "-y"}, {}, 2, {"unexpected argument '-y' found"}},
        {{"rollback", "data-views", "--to", "67e5504410b1426f9247bb680e5fe0c8"},
         {},
         2,
         {"unexpected argument '--to' found"}},
        {{"get", "outputs", "a", "b"}, {}, 2, {"unexpected argument 'b' found"}},
        {{"whoami", "extra"}, {}, 2, {"unexpected argument 'extra' found"}},
        {{"get", "tenants", "--bogus"}, {}, 2, {"unexpected argument '--bogus' found"}},
        {{"get", "datasources"},
         {},
         2,
         {"unrecognized subcommand 'datasources'", "'data-sources'"}},
        {{"config", "remove-context", "x"},
         {},
         2,
         {"unrecognized subcommand 'remove-context'", "'rename-context'"}},
        {{"get", "tenants", "-o", "json", "-o", "yaml"},
         {},
         2,
         {"the argument '--output <OUTPUT>' cannot be used multiple times"}},
        {{"config", "set-context", "c", "--server", "a", "--server", "b"},
         {},
         2,
         {"cannot be used multiple times"}},
        {{"config", "set-context", "c", "--server"},
         {},
         2,
         {"a value is required for '--server <SERVER>' but none was supplied"}},
        {{"apply", "-f", "\xFF"}, {}, 2, {"invalid UTF-8 was detected in one or more arguments"}},
        {{"get", "tenants"},
         {{"ZINTHCTL_TENANT", "\xFF"}},
         2,
         {"invalid UTF-8 was detected in one or more arguments"}},
        {{"apply", "-f", "x", "--dry-run=yes"}, {}, 2, {"unexpected value 'yes' for '--dry-run'"}},
        {{"get", "-V"}, {}, 2, {"unexpected argument '-V' found"}},
    };
    // Among the value cases, JSON is refused because case matters, and it gets no tip, while xml
    // is offered yaml. The byte FF is shown as U+FFFD in a bad --output value, but in a file name
    // or a variable it ends in the UTF-8 message.
    for (const ReportCase& c : cases) {
        const auto cli = parse(c.args, c.env);
        // Help and version are reports as well, so even a status of 0 arrives through the error
        // side.
        ASSERT_FALSE(cli) << testing::PrintToString(c.args);
        const ParseReport& report = cli.error();
        EXPECT_EQ(report.status, c.status) << testing::PrintToString(c.args) << report.text;
        for (const std::string& fragment : c.fragments) {
            EXPECT_NE(report.text.find(fragment), std::string::npos)
                << testing::PrintToString(c.args) << " lacks " << fragment << " in\n"
                << report.text;
        }
        // Tells a plain help page from a usage error, since both can end with status 2.
        for (const std::string& fragment : c.absent) {
            EXPECT_EQ(report.text.find(fragment), std::string::npos)
                << testing::PrintToString(c.args) << " has " << fragment;
        }
    }
}

TEST(CliParse, HelpShowsEnvironmentValuesButNeverTheToken) {
    const auto cli = parse(
        {"--help"}, {{"ZINTHCTL_TOKEN", "s3cr3t"}, {"ZINTHCTL_SERVER", "https://srv.example"}});
    ASSERT_FALSE(cli);
    const std::string& help = cli.error().text;
    EXPECT_NE(help.find("[env: ZINTHCTL_SERVER=https://srv.example]"), std::string::npos);
    // The bracket closes right after the name, so the variable is still documented while its value
    // is left out.
    EXPECT_NE(help.find("[env: ZINTHCTL_TOKEN]"), std::string::npos);
    EXPECT_EQ(help.find("s3cr3t"), std::string::npos);
    EXPECT_NE(help.find("[default: table]"), std::string::npos);
}

TEST(CliParse, KindHelpListsPluralWordsOnly) {
    const auto cli = parse({"get", "--help"});
    ASSERT_FALSE(cli);
    const std::string& help = cli.error().text;
    for (std::string_view word : {"tenants ", "data-sources ", "data-views ", "outputs "}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // The two blanks put in front limit the search to words that open a list entry or column; a
    // singular word inside a sentence has one blank before it and is allowed.
    for (std::string_view alias : {"tenant ", "data-source ", "data-view ", "output "}) {
        EXPECT_EQ(help.find(std::string("  ") + std::string(alias)), std::string::npos) << alias;
    }
}

TEST(FillCli, GuardsReportMissingPiecesAgainstTheRootUsage) {
    // The levels below hold the address of this table, so it must outlive every use of `line`.
    const CommandSpec root = command_table();
    const CommandSpec* rollback = root.find_subcommand("rollback");
    // Built by hand, the line brings fill_cli into states that Cli::parse reports in other words,
    // such as a rollback without --to.
    ParsedLine line;
    line.levels.push_back(ParsedLevel{&root, {}});
    // A missing output would be reported first and hide the two failures tested next.
    line.globals.emplace("output", "table");
    // No sub-command at all.
    auto cli = fill_cli(line);
    ASSERT_FALSE(cli);
    EXPECT_NE(cli.error().text.find("a subcommand is required but one was not provided"),
              std::string::npos);
    EXPECT_NE(cli.error().text.find("Usage: zinthctl [OPTIONS] <COMMAND>"), std::string::npos);
    // Rollback examines its history id before its resource kind.
    line.levels.push_back(ParsedLevel{rollback, {}});
    cli = fill_cli(line);
    ASSERT_FALSE(cli);
    // Id and kind are both missing at this level, and the id has to be the one named.
    EXPECT_NE(cli.error().text.find("the following required argument was not provided: history_id"),
              std::string::npos);
    EXPECT_EQ(cli.error().status, 2);
    // Without an output value the first field fails.
    line.globals.clear();
    // The rollback level is still there without its id, so a complaint about output shows that
    // this global is examined before the command.
    cli = fill_cli(line);
    ASSERT_FALSE(cli);
    EXPECT_NE(cli.error().text.find("the following required argument was not provided: output"),
              std::string::npos);
}

}  // namespace
}  // namespace zinthctl::cli
