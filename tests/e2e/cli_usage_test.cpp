// The command line end to end: help, version and usage errors reach the right stream with
// the right status, and none of them touches the configuration folder.
#include <gtest/gtest.h>

#include "e2e/support.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::run_zinthctl;

std::string golden(const std::string& name) {
    return e2e::read_file(fs::path(ZINTH_GOLDEN_DIR) / (name + ".txt"));
}

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
    std::string err;
    int status;
};

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, PrintsTheReportAndTouchesNoFile) {
    const UsageCase& c = GetParam();
    e2e::TempDir home;
    const e2e::RunResult result = run_zinthctl(home.path(), c.args, c.env);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(fs::exists(home.path() / ".zinthctl"));
}

const std::string JSON_UPPER_ERROR =
    "error: invalid value 'JSON' for '--output <OUTPUT>'\n"
    "  [possible values: table, json, yaml]\n"
    "\n"
    "Usage: zinthctl get tenants [OPTIONS] [NAME]\n"
    "\n"
    "For more information, try '--help'.\n";

const std::string MISSING_ROOT_SUBCOMMAND =
    "error: 'zinthctl' requires a subcommand but one was not provided\n"
    "  [subcommands: get, describe, apply, delete, history, rollback, config, login, whoami, "
    "calculate, completions, help]\n"
    "\n"
    "Usage: zinthctl [OPTIONS] <COMMAND>\n"
    "\n"
    "For more information, try '--help'.\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Usage,
    testing::Values(
        UsageCase{"root_help", {"--help"}, {}, golden("help_root"), "", 0},
        UsageCase{"nested_help",
                  {"config", "set-context", "--help"},
                  {},
                  golden("help_config_set_context"),
                  "",
                  0},
        UsageCase{"help_subcommand",
                  {"config", "help", "set-context"},
                  {},
                  golden("help_config_set_context"),
                  "",
                  0},
        UsageCase{"version", {"-V"}, {}, "zinthctl 0.7.0\n", "", 0},
        UsageCase{"version_with_completion_off",
                  {"--version"},
                  {{"COMPLETE", "0"}},
                  "zinthctl 0.7.0\n",
                  "",
                  0},
        UsageCase{"output_xml_tips_yaml",
                  {"get", "tenants", "-o", "xml"},
                  {},
                  "",
                  golden("error_output_xml"),
                  2},
        UsageCase{"format_parq_tips_parquet",
                  {"calculate", "-f", "c.json", "--format", "parq"},
                  {},
                  "",
                  golden("error_format_parq"),
                  2},
        UsageCase{"output_upper_json_gets_no_tip",
                  {"get", "tenants", "-o", "JSON"},
                  {},
                  "",
                  JSON_UPPER_ERROR,
                  2},
        UsageCase{"option_after_kind_word",
                  {"delete", "tenants", "acme", "-y"},
                  {},
                  "",
                  golden("error_option_after_kind"),
                  2},
        UsageCase{"missing_subcommand_shows_help", {}, {}, "", golden("help_root"), 2},
        UsageCase{
            "missing_config_subcommand_shows_help", {"config"}, {}, "", golden("help_config"), 2},
        UsageCase{"missing_subcommand_with_env_is_an_error",
                  {},
                  {{"ZINTHCTL_SERVER", "x"}},
                  "",
                  MISSING_ROOT_SUBCOMMAND,
                  2},
        UsageCase{"invalid_utf8_file_name",
                  {"apply", "-f", "\xFF"},
                  {},
                  "",
                  golden("error_invalid_utf8"),
                  2}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(Start, CompletionRequestIsAnsweredBeforeTheCommandRuns) {
    e2e::TempDir home;
    // Without "--" the answer is the registration script; the command is never run.
    const e2e::RunResult result =
        run_zinthctl(home.path(), {"config", "get-contexts"}, {{"COMPLETE", "bash"}});
    EXPECT_NE(result.out.find("complete -o nosort -F _zinthctl zinthctl"), std::string::npos);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(fs::exists(home.path() / ".zinthctl"));
}

TEST(Output, ClosedPipeIsAFailureNotASignal) {
    e2e::TempDir home;
    e2e::RunOptions options;
    options.args = {"--version"};
    options.env = {{"HOME", home.path().string()}};
    options.stdout_mode = e2e::StdoutMode::ClosedPipe;
    const e2e::RunResult result = e2e::run(e2e::zinthctl_path(), options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: I/O error: failed printing to stdout: Broken pipe (os error 32)\n");
}

TEST(Output, FullDeviceIsAFailure) {
    e2e::TempDir home;
    e2e::RunOptions options;
    options.args = {"--help"};
    options.env = {{"HOME", home.path().string()}, {"CLICOLOR_FORCE", "1"}};
    options.stdout_mode = e2e::StdoutMode::DevFull;
    const e2e::RunResult result = e2e::run(e2e::zinthctl_path(), options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "\x1b[1;31mError:\x1b[0m I/O error: failed printing to stdout: No space left on "
              "device (os error 28)\n");
}

}  // namespace
