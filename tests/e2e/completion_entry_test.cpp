// The program's two completion entries: a COMPLETE request answered before anything else, and
// `zinthctl completions SHELL`.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "e2e/support.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Word positions count from 0 at the program name, so index 2 is the empty word after `get`. The
// words behind it, `--tenant x`, are part of the line but are not the one completed.
TEST(CompleteRequest, AnswersCandidatesAsNulSeparatedPairs) {
    TempDir home;
    const RunResult result =
        run_zinthctl(home.path(), {"--", "zinthctl", "get", "", "--tenant", "x"},
                     {{"COMPLETE", "bash"}, {"ZINTHCTL_COMPLETE_INDEX", "2"}});
    // The `s` suffix keeps the whole literal, NULs included. As a plain C string it would end
    // after `tenants` and the comparison would miss the rest. Each value is followed by its help
    // text.
    EXPECT_EQ(result.out,
              "tenants\0Tenants\0data-sources\0Data sources\0data-views\0Data views\0"
              "outputs\0Outputs\0"s);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // Completing never runs the first-run step.
    EXPECT_FALSE(fs::exists(home.path() / ".zinthctl"));
}

TEST(CompleteRequest, WithoutIndexTheLastWordIsCompleted) {
    TempDir home;
    const RunResult result =
        run_zinthctl(home.path(), {"--", "zinthctl", "-o", "j"}, {{"COMPLETE", "fish"}});
    // `json` has no help text, yet its empty half is still sent and terminated. A reader that
    // takes values and helps in turn stays in step only because of that second NUL.
    EXPECT_EQ(result.out, "json\0\0"s);
    EXPECT_EQ(result.status, 0);
}

TEST(CompleteRequest, NoConfigurationOffersNoContextAndCreatesNone) {
    TempDir home;
    const RunResult result =
        run_zinthctl(home.path(), {"--", "zinthctl", "--context", ""}, {{"COMPLETE", "zsh"}});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(fs::exists(home.path() / ".zinthctl"));
}

TEST(CompleteRequest, ShellNamedByAPathAndRegistrationCallsTheProgramBack) {
    TempDir dir;
    fs::create_directories(dir.path() / "bin");
    fs::create_symlink(zinthctl_path(), dir.path() / "bin" / "zc");
    // No arguments are set, not even `--`, and that too asks for the registration script. The
    // shell is taken from the last part of `/bin/zsh`.
    RunOptions options;
    options.env = {{"HOME", dir.path().string()}, {"COMPLETE", "/bin/zsh"}};
    options.cwd = dir.path();
    // Started by a relative path: the script calls back by the absolute one.
    const RunResult result = run("bin/zc", options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("#compdef zinthctl\n"));
    // The path looked for is that of the symlink `zc`, not of the file it points to, and it stands
    // in single quotes for the shell to read.
    EXPECT_NE(result.out.find("'" + (dir.path() / "bin" / "zc").string() + "' -- "),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / ".zinthctl"));
}

TEST(CompleteRequest, NoWordAfterTheSeparatorAsksForTheRegistration) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bash", "# bash completion for zinthctl"},
        {"zsh", "#compdef zinthctl\n"},
        {"fish", "# fish completion for zinthctl"},
        {"elvish", "# elvish completion for zinthctl"},
        {"powershell", "# PowerShell completion for zinthctl"},
    };
    // Each shell gets a home of its own, so a folder created for one cannot be blamed on the next.
    for (const auto& [shell, first_line] : cases) {
        TempDir home;
        const RunResult result = run_zinthctl(home.path(), {"--"}, {{"COMPLETE", shell}});
        EXPECT_TRUE(result.out.starts_with(first_line)) << shell << ": " << result.out;
        EXPECT_EQ(result.err, "") << shell;
        EXPECT_EQ(result.status, 0) << shell;
        EXPECT_FALSE(fs::exists(home.path() / ".zinthctl")) << shell;
    }
}

TEST(CompleteRequest, UnknownShellIsRefused) {
    TempDir home;
    // The name is refused although there are no words to complete: a non-empty `COMPLETE` other
    // than `0` is enough to make this a request.
    const RunResult result = run_zinthctl(home.path(), {}, {{"COMPLETE", "tcsh"}});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "error: unknown shell `tcsh`, expected one of: bash, elvish, fish, powershell, zsh\n");
    EXPECT_EQ(result.status, 2);
}

TEST(CompleteRequest, AnAnswerThatCannotBeWrittenIsAFailure) {
    TempDir home;
    RunOptions options;
    options.args = {"--", "zinthctl", ""};
    options.env = {{"HOME", home.path().string()}, {"COMPLETE", "bash"}};
    // Writing to a full device fails with ENOSPC, whose system text is searched for below. The
    // status here is 2, while the `completions` command ends with 1 for the same failure.
    options.stdout_mode = StdoutMode::DevFull;
    const RunResult result = run(zinthctl_path(), options);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
}

TEST(CompleteRequest, ZeroOrEmptyIsNoRequest) {
    // With either value the arguments are run as an ordinary command, so `config current-context`
    // prints the context name instead of candidates.
    for (const std::string value : {"0", ""}) {
        TempDir home;
        const RunResult result =
            run_zinthctl(home.path(), {"config", "current-context"}, {{"COMPLETE", value}});
        EXPECT_EQ(result.out, "default\n") << value;
        EXPECT_EQ(result.status, 0);
    }
}

TEST(CompletionsCommand, PrintsTheScriptForTheProgramNameWhateverItIsCalled) {
    TempDir dir;
    fs::create_symlink(zinthctl_path(), dir.path() / "zc");
    RunOptions options;
    options.args = {"completions", "zsh"};
    options.env = {{"HOME", dir.path().string()}};
    const RunResult result = run(dir.path() / "zc", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("#compdef zinthctl\n"));
    EXPECT_NE(result.out.find("compdef _zinthctl zinthctl\n"), std::string::npos);
    // This searches the whole script, so any text in it that contains the letters `zc` fails the
    // test, not only the link's name.
    EXPECT_EQ(result.out.find("zc"), std::string::npos);
    // Each key holds the commands typed so far, a bar and the next command. `'zinthctl
    // config|set-context'` therefore checks that nested commands are in the script too. The quotes
    // make each search match a complete key.
    for (const char* command :
         {"'zinthctl|get'", "'zinthctl|describe'", "'zinthctl|apply'", "'zinthctl|delete'",
          "'zinthctl|history'", "'zinthctl|rollback'", "'zinthctl|config'",
          "'zinthctl config|set-context'", "'zinthctl|login'", "'zinthctl|whoami'",
          "'zinthctl|calculate'", "'zinthctl|completions'"}) {
        EXPECT_NE(result.out.find(command), std::string::npos) << command;
    }
}

TEST(CompletionsCommand, ShellOutsideTheListIsAUsageError) {
    // One case names an unsupported shell and the other names none. Standard output must stay
    // empty in both, since users redirect it into a script file.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"completions", "tcsh"},
                                                 std::vector<std::string>{"completions"}}) {
        TempDir home;
        const RunResult result = run_zinthctl(home.path(), args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 2);
    }
}

TEST(CompletionsCommand, AScriptThatCannotBeWrittenEndsWithStatusOne) {
    TempDir home;
    RunOptions options;
    options.args = {"completions", "bash"};
    options.env = {{"HOME", home.path().string()}};
    options.stdout_mode = StdoutMode::DevFull;
    const RunResult result = run(zinthctl_path(), options);
    EXPECT_EQ(result.status, 1);
    // A zero signal shows that the program ended by itself and was not killed while writing.
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.err.ends_with(
        "Error: failed to write completion file: No space left on device (os error 28)\n"))
        << result.err;
    EXPECT_EQ(result.err.find("I/O error"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace e2e
