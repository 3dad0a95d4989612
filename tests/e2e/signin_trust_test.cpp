// Which configuration and credentials the program trusts, end to end: a folder or file that
// another user owns or could have written is refused before anything in it is used (a
// tokenCommand in particular), an open folder of ours is tightened, and no mode is ever set
// through a symbolic link.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"

namespace {

namespace fs = std::filesystem;
namespace h = e2e::issuer;

const std::string PAST = "2020-01-01T00:00:00+00:00";

class SigninTrust : public ::testing::Test {
  protected:
    e2e::RunResult zinthctl(std::vector<std::string> args) {
        return e2e::run_zinthctl(home_.path(), std::move(args), e2e::environment());
    }
    fs::path dir() const { return home_.path() / ".zinthctl"; }
    fs::path config() const { return dir() / "config"; }

    // A context whose tokenCommand leaves a mark when it runs.
    void write_marking_config() {
        h::write_config(home_.path(), "",
                        "      tokenCommand: touch " + marker().string() + "; echo tok\n");
    }
    fs::path marker() const { return home_.path() / "ran"; }

    e2e::TempDir home_;
};

TEST_F(SigninTrust, AConfigurationOthersCouldHaveWrittenIsNeverUsed) {
    write_marking_config();
    ASSERT_EQ(::chmod(config().c_str(), 0666), 0);
    e2e::RunResult outcome = zinthctl({"whoami"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Error: config error: refusing to use " + config().string() +
                               ": group or others can write to it; run `chmod go-w " +
                               config().string() + "`\n");
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(e2e::mode_of(config()), 0666u);
}

TEST_F(SigninTrust, AConfigurationOfAnotherUserIsNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving a file to another user";
    write_marking_config();
    ASSERT_EQ(::chown(config().c_str(), 65534, 65534), 0);
    e2e::RunResult outcome = zinthctl({"whoami"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Error: config error: refusing to use " + config().string() +
                               ": it belongs to another user (uid 65534); remove it, or make "
                               "it yours with `chown`\n");
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(SigninTrust, AnOpenConfigurationFolderOfOursIsTightenedWithANote) {
    write_marking_config();
    ASSERT_EQ(::chmod(dir().c_str(), 0777), 0);
    e2e::RunResult outcome = zinthctl({"config", "current-context"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "dev\n");
    EXPECT_EQ(outcome.err, "Note: " + dir().string() +
                               " could be written by group or others; restricted it to 0700.\n");
    EXPECT_EQ(e2e::mode_of(dir()), 0700u);
    // Once tight, nothing more is said.
    outcome = zinthctl({"config", "current-context"});
    EXPECT_EQ(outcome.err, "");
}

TEST_F(SigninTrust, NoModeIsSetThroughALinkedCredentialsFolder) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    ASSERT_EQ(zinthctl({"login"}).status, 0);
    // The credentials move behind a link; their token has expired, so a refresh saves anew.
    for (unsigned mode : {0755u, 01777u}) {
        const fs::path elsewhere = home_.path() / ("elsewhere-" + std::to_string(mode));
        fs::create_directories(elsewhere);
        std::string text = e2e::read_file(h::credentials_path(home_.path()));
        text = text.substr(0, text.find("expiresAt: ")) + "expiresAt: " + PAST + "\n";
        e2e::write_file(elsewhere / "dev", text);
        ASSERT_EQ(::chmod((elsewhere / "dev").c_str(), 0600), 0);
        ASSERT_EQ(::chmod(elsewhere.c_str(), mode), 0);
        fs::remove_all(dir() / "credentials");
        fs::create_directory_symlink(elsewhere, dir() / "credentials");

        e2e::RunResult outcome = zinthctl({"whoami"});
        EXPECT_EQ(e2e::mode_of(elsewhere), mode) << std::oct << mode;
        EXPECT_TRUE(fs::is_symlink(dir() / "credentials"));
        if (mode == 0755u) {
            // Only we can write there: used, and saved there after the refresh.
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(e2e::read_file(elsewhere / "dev").find(PAST), std::string::npos);
        } else {
            // A shared folder: refused before a token in it is read or one is written there.
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, "Error: config error: refusing to use " +
                                       (dir() / "credentials").string() +
                                       ": group or others can write to it; run `chmod go-w " +
                                       (dir() / "credentials").string() + "`\n");
            EXPECT_EQ(e2e::read_file(elsewhere / "dev"), text);
        }
    }
}

}  // namespace
