#include "zinthctl/auth/token_command.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using zinthctl::auth::run_token_command;

TEST(TokenCommand, OutputIsDecodedAndTrimmed) {
    struct Case {
        std::string command, token;
    };
    for (const Case& c : std::vector<Case>{
             {"printf '  tok-123\\n'", "tok-123"},
             {"true", ""},
             {"printf '\\302\\240\\343\\200\\200x y\\t\\n'", "x y"},  // U+00A0, U+3000 trimmed
             {"printf 'a\\377b'",
              "a\xEF\xBF\xBD"
              "b"},  // invalid byte -> U+FFFD
             {"printf 'a\\342\\202b'",
              "a\xEF\xBF\xBD"
              "b"},                                  // cut-off sequence -> one U+FFFD
             {"echo secret >&2; echo tok", "tok"},   // standard error is dropped
             {"read line; echo \"[$line]\"", "[]"},  // standard input is empty
         }) {
        auto token = run_token_command(c.command);
        ASSERT_TRUE(token) << c.command << ": " << token.error();
        EXPECT_EQ(*token, c.token) << c.command;
    }
}

TEST(TokenCommand, FailuresNameTheStatusButNeverTheOutput) {
    auto failed = run_token_command("echo leaked-token; echo leaked-err >&2; exit 3");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "tokenCommand exited with status 3");
    auto killed = run_token_command("echo leaked-token; kill -9 $$");
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error(), "tokenCommand exited with status signal 9");
}

TEST(TokenCommand, AFullStandardErrorPipeDoesNotStallIt) {
    // 1 MiB to standard error before the token: far beyond a pipe's buffer.
    auto token = run_token_command("head -c 1048576 /dev/zero >&2; echo tok");
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, "tok");
    auto big =
        run_token_command("head -c 1048576 /dev/zero | tr '\\0' x; head -c 1048576 /dev/zero >&2");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 1048576u);
}

TEST(TokenCommand, OutputBeyondTheBoundIsRefusedEarly) {
    // Exactly the bound is a token (see above); one byte more is refused, and a command that
    // prints without end is stopped at once rather than read to its end.
    auto over = run_token_command("head -c 1048577 /dev/zero | tr '\\0' x");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "tokenCommand printed more than 1048576 bytes");
    const auto start = std::chrono::steady_clock::now();
    auto endless = run_token_command("yes leaked-token", std::chrono::seconds(60));
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error(), "tokenCommand printed more than 1048576 bytes");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// True once process `pid` has ended (gone, or a zombie nobody reaped yet); gives it up to
// 30 s to do so after a kill.
bool ended(pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const auto state = line.find(") ");
        if (state != std::string::npos && line.substr(state + 2, 1) == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(TokenCommand, AHangingCommandIsEndedAtItsLimitWithWhatItStarted) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("token-command-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto pid_file = dir / "sleeper";
    // The shell waits on a sleep of its own, which also holds the output pipe open.
    const std::string command =
        "echo leaked-token; sleep 600 & echo $! > '" + pid_file.string() + "'; wait";
    auto token = run_token_command(command, std::chrono::milliseconds(500));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "tokenCommand did not finish within 500 ms");
    std::ifstream in(pid_file);
    pid_t sleeper = 0;
    ASSERT_TRUE(in >> sleeper);
    const bool gone = ended(sleeper);
    EXPECT_TRUE(gone) << "the command's own child outlived it";
    if (!gone) ::kill(sleeper, SIGKILL);
    std::filesystem::remove_all(dir);
}

TEST(TokenCommand, ALimitLeavesACommandThatEndsInTimeAlone) {
    auto token = run_token_command("sleep 0.1; echo tok", std::chrono::seconds(30));
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, "tok");
    auto failed = run_token_command("exit 3", std::chrono::seconds(30));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "tokenCommand exited with status 3");
}

}  // namespace
