#include "zinthctl/auth/token_command.hpp"

#include <gtest/gtest.h>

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

}  // namespace
