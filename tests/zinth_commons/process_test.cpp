#include "zinth_commons/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

namespace zinth_commons::process {
namespace {

Spawn shell(std::string script) {
    Spawn spawn;
    spawn.argv = {"sh", "-c", std::move(script)};
    return spawn;
}

TEST(Process, FeedsInputAndCapturesBothOutputsAndTheStatus) {
    Spawn spawn = shell("tr a-z A-Z; echo oops >&2; exit 3");
    spawn.input = "hello\n";
    auto finished = run(spawn);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->out, "HELLO\n");
    EXPECT_EQ(finished->err, "oops\n");
    EXPECT_EQ(finished->status, 3);
    EXPECT_EQ(finished->signal, 0);
    EXPECT_FALSE(finished->killed);
}

// Much more than a pipe holds on either stream, both at once: nothing stalls.
TEST(Process, LargeOutputsOnBothStreamsDoNotStall) {
    Spawn spawn = shell("head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; cat >/dev/null");
    spawn.input = std::string(300000, 'x');
    auto finished = run(spawn);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->out.size(), 300000u);
    EXPECT_EQ(finished->err.size(), 300000u);
    EXPECT_EQ(finished->status, 0);
}

TEST(Process, DroppedStandardErrorIsReadButNotKept) {
    Spawn spawn = shell("head -c 200000 /dev/zero >&2; echo done");
    spawn.keep_stderr = false;
    auto finished = run(spawn);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->out, "done\n");
    EXPECT_EQ(finished->err, "");
}

TEST(Process, GivenEnvironmentAndFolderReplaceOurs) {
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", "echo \"[$ONLY][$HOME]\"; pwd"};
    spawn.environment = std::vector<std::string>{"ONLY=1"};
    spawn.cwd = "/";
    auto finished = run(spawn);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->out, "[1][]\n/\n");
}

// A child must see SIGPIPE at its default action even where this process ignores it.
TEST(Process, ChildStartsWithSigpipeAtItsDefault) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    Spawn spawn = shell("exec yes");
    spawn.stdout_mode = StdoutMode::ClosedPipe;
    auto finished = run(spawn);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->signal, SIGPIPE);
}

TEST(Process, DevFullMakesEveryWriteFail) {
    Spawn spawn = shell("echo x || echo failed >&2");
    spawn.stdout_mode = StdoutMode::DevFull;
    auto finished = run(spawn);
    ASSERT_TRUE(finished);
    EXPECT_NE(finished->err.find("failed"), std::string::npos) << finished->err;
}

TEST(Process, ClosedStandardOutputIsNoDescriptorAtAll) {
    Spawn spawn = shell("if [ -e /proc/self/fd/1 ]; then echo open >&2; else echo closed >&2; fi");
    spawn.stdout_mode = StdoutMode::Closed;
    auto finished = run(spawn);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->err, "closed\n");
}

TEST(Process, AProgramThatCannotStartIsItsErrno) {
    Spawn spawn;
    spawn.argv = {"/nonexistent/program"};
    auto finished = run(spawn);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), ENOENT);
    EXPECT_FALSE(run(Spawn{}));
}

TEST(Process, AChildStillRunningAtItsLimitIsKilled) {
    // The limit leaves a loaded machine time to start the shell and let it write its line.
    auto finished = run(shell("echo started; exec sleep 600"), std::chrono::seconds(2));
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->killed);
    EXPECT_EQ(finished->signal, SIGKILL);
    EXPECT_EQ(finished->out, "started\n");
}

TEST(Process, TheLimitAlsoBoundsAChildThatClosedItsOutputs) {
    // Both outputs closed, so only the wait for its end is left: that wait is bounded too.
    auto hanging = run(shell("exec >&- 2>&-; exec sleep 600"), std::chrono::milliseconds(200));
    ASSERT_TRUE(hanging);
    EXPECT_TRUE(hanging->killed);
    EXPECT_EQ(hanging->signal, SIGKILL);
    // One that ends in time keeps its own status.
    auto quick = run(shell("exec >&- 2>&-; sleep 0.1; exit 4"), std::chrono::seconds(30));
    ASSERT_TRUE(quick);
    EXPECT_FALSE(quick->killed);
    EXPECT_EQ(quick->status, 4);
    EXPECT_EQ(quick->signal, 0);
}

TEST(Process, FirstLineIsReadWhileTheChildRuns) {
    auto child = Child::start(shell("echo first; read answer; echo \"got $answer\""));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->first_line(Clock::now() + std::chrono::seconds(30)), "first");
    // No input was given: standard input is closed, so `read` ends at once.
    Finished finished = child->finish();
    EXPECT_EQ(finished.out, "first\ngot \n");
    EXPECT_EQ(finished.status, 0);
}

}  // namespace
}  // namespace zinth_commons::process
