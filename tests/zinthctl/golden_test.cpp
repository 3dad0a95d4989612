// Help pages and usage errors compared byte for byte with the files in golden/. Run with
// ZINTH_UPDATE_GOLDEN=1 to rewrite the files after a deliberate layout change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "zinthctl/cli/command.hpp"

namespace zinthctl::cli {
namespace {

// One command line and what it should produce. The name serves both as the file's base name and as
// the test's name, so it must be unique and use only letters, digits and underscores. The
// arguments leave out the program name.
struct GoldenCase {
    std::string name;
    std::vector<std::string> args;
    int status;
};

// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string,
// so a missing golden file shows up as a mismatch with its path.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MatchesFile) {
    const GoldenCase& c = GetParam();
    // Help and version pages also arrive through the error side of the result, told apart from
    // real errors by status 0. The environment is empty so that variables set on the machine
    // cannot change the outcome.
    const auto cli = Cli::parse(c.args, fixed_environment({}));
    ASSERT_FALSE(cli);
    EXPECT_EQ(cli.error().status, c.status);
    const std::string path = std::string(ZINTH_GOLDEN_DIR) + "/" + c.name + ".txt";
    // Being set is enough, whatever the value, even "0".
    if (std::getenv("ZINTH_UPDATE_GOLDEN") != nullptr) {
        // The temporary stream is closed at the end of this statement, so the comparison below
        // already reads the new content and passes when the write worked.
        std::ofstream(path, std::ios::binary) << cli.error().text;
    }
    EXPECT_EQ(cli.error().text, read_file(path)) << path;
}

// Status 0 marks pages that were asked for and 2 marks usage errors. Calling with no arguments
// prints the root help but still counts as an error. The byte \xFF in the last case can never
// occur in valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Pages, Golden,
    testing::Values(
        GoldenCase{"help_root", {"--help"}, 0}, GoldenCase{"help_root_instead_of_error", {}, 2},
        GoldenCase{"help_get", {"get", "-h"}, 0},
        GoldenCase{"help_get_tenants", {"help", "get", "tenants"}, 0},
        GoldenCase{"help_apply", {"apply", "--help"}, 0},
        GoldenCase{"help_delete", {"delete", "--help"}, 0},
        GoldenCase{"help_rollback", {"rollback", "--help"}, 0},
        GoldenCase{"help_calculate", {"calculate", "--help"}, 0},
        GoldenCase{"help_completions", {"completions", "--help"}, 0},
        GoldenCase{"help_config", {"config", "--help"}, 0},
        GoldenCase{"help_config_set", {"config", "set", "--help"}, 0},
        GoldenCase{"help_config_set_context", {"config", "help", "set-context"}, 0},
        GoldenCase{"help_help", {"help", "--help"}, 0},
        GoldenCase{"help_config_help", {"config", "help", "help"}, 0},
        GoldenCase{"version", {"--version"}, 0},
        GoldenCase{"error_output_xml", {"get", "tenants", "-o", "xml"}, 2},
        GoldenCase{"error_output_empty", {"-o", "", "get", "tenants"}, 2},
        GoldenCase{"error_format_parq", {"calculate", "-f", "c.json", "--format", "parq"}, 2},
        GoldenCase{"error_missing_subcommand", {"delete", "-y"}, 2},
        GoldenCase{"error_missing_arguments", {"config", "set"}, 2},
        GoldenCase{"error_option_after_kind", {"delete", "tenants", "acme", "-y"}, 2},
        GoldenCase{"error_unrecognized_subcommand", {"config", "remove-context", "x"}, 2},
        GoldenCase{"error_twice", {"get", "tenants", "-t", "a", "--tenant", "b"}, 2},
        GoldenCase{"error_not_uuid", {"rollback", "--to", "123", "data-views", "sales"}, 2},
        GoldenCase{"error_invalid_utf8", {"apply", "-f", "\xFF"}, 2}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zinthctl::cli
