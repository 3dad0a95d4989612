// zinthctl against hostile or unusual states of its configuration folder: files planted by
// another user, a lock file that cannot serve or is held, a context deleted during a
// sign-in, no /proc to name temporary files through, and control characters in the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/engine_support.hpp"
#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"

namespace {

namespace fs = std::filesystem;
namespace h = e2e::issuer;
using std::chrono::seconds;

// A uid that no file of the test's own user has.
constexpr uid_t OTHER_USER = 65534;

class HostileFiles : public e2e::resources::EngineTest {
  protected:
    fs::path dir() const { return home_.path() / ".zinthctl"; }
    fs::path lock_file() const { return dir() / ".lock"; }
    // The configuration: context "e2e" on the stand-in engine, with no token of its own.
    void write_plain_config() {
        e2e::write_file(dir() / "config", "currentContext: e2e\ncontexts:\n  e2e:\n    server: " +
                                              engine_.base_url() + "\n");
    }
    std::string config_text() const { return e2e::read_file(dir() / "config"); }
};

// In a folder that was once open to everyone, another user leaves the older single
// credentials file, or the one a migration sets aside, holding their token. It is refused,
// not migrated, and their token reaches no server.
TEST_F(HostileFiles, AnotherUsersOlderCredentialsFileIsNeverTakenAsOurs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: planting another user's file";
    for (std::string name : {"credentials", "credentials.migrating"}) {
        fs::remove_all(dir());
        write_plain_config();
        ASSERT_EQ(::chmod(dir().c_str(), 0777), 0);
        const fs::path planted = dir() / name;
        e2e::write_file(
            planted, "contexts:\n  e2e:\n    accessToken: " + engine::test_token("mallory") + "\n");
        ASSERT_EQ(::chown(planted.c_str(), OTHER_USER, OTHER_USER), 0);
        clear_log();

        const e2e::RunResult result = zinthctl({"get", "tenants"});
        EXPECT_EQ(result.status, 1) << name << ": " << result.out;
        EXPECT_EQ(result.err, "Note: " + dir().string() +
                                  " could be written by group or others; restricted it to 0700.\n"
                                  "Error: config error: refusing to use " +
                                  planted.string() +
                                  ": it belongs to another user (uid 65534); remove it, or "
                                  "make it yours with `chown`\n")
            << name;
        EXPECT_TRUE(log().empty()) << name;
        EXPECT_TRUE(fs::is_regular_file(planted)) << name;
        EXPECT_FALSE(fs::exists(dir() / "credentials" / "e2e")) << name;
    }
}

// A lock file another user planted could be held by them for as long as they like.
TEST_F(HostileFiles, AnotherUsersLockFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: planting another user's file";
    write_plain_config();
    const std::string before = config_text();
    e2e::write_file(lock_file(), "");
    ASSERT_EQ(::chown(lock_file().c_str(), OTHER_USER, OTHER_USER), 0);
    const e2e::RunResult result =
        zinthctl({"config", "set-context", "x", "--server", "https://x.example"});
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.err, "Error: config error: refusing to use " + lock_file().string() +
                              ": it belongs to another user (uid 65534); remove it, or make it "
                              "yours with `chown`\n");
    EXPECT_EQ(config_text(), before);
}

// Going on without the lock would lose concurrent updates while every process reports
// success; a lock file that cannot be opened is refused with what to do about it.
TEST_F(HostileFiles, ALockFileThatCannotServeIsRefused) {
    const fs::path elsewhere = home_.path() / "elsewhere";
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"link to a file",
         [&] {
             e2e::write_file(elsewhere, "");
             fs::create_symlink(elsewhere, lock_file());
         },
         "it is a symbolic link"},
        {"dangling link", [&] { fs::create_symlink(home_.path() / "none", lock_file()); },
         "it is a symbolic link"},
        {"folder", [&] { fs::create_directory(lock_file()); }, "it is a folder"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir());
        write_plain_config();
        const std::string before = config_text();
        c.make();
        const e2e::RunResult result =
            zinthctl({"config", "set-context", "x", "--server", "https://x.example"});
        EXPECT_EQ(result.status, 1) << c.what << ": " << result.out;
        EXPECT_EQ(result.err, "Error: config error: refusing to use " + lock_file().string() +
                                  ": " + c.reason + "; remove it\n")
            << c.what;
        EXPECT_EQ(config_text(), before) << c.what;
    }
}

// The lock's holder as another process would hold it: an open file description of its own.
class HeldLock {
  public:
    explicit HeldLock(const fs::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// While another zinthctl holds the lock (a refresh stopped with Ctrl-Z, say), a command that
// needs it says that it waits, and goes on once the lock is free.
TEST_F(HostileFiles, ABusyLockIsReportedWhileTheCommandWaits) {
    write_plain_config();
    HeldLock held(lock_file());
    // Standard error joined to standard output, so that the notice can be read as it comes.
    h::Child waiting({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", e2e::zinthctl_path().string(),
                      "config", "set-context", "x", "--server", "https://x.example"},
                     e2e::environment({{"HOME", home_.path().string()}}));
    const auto notice = waiting.first_line(seconds(30));
    ASSERT_TRUE(notice) << "no notice while the lock is held";
    EXPECT_EQ(*notice, "waiting for another zinthctl to release " + lock_file().string());
    held.release();
    const e2e::RunResult result = waiting.finish(seconds(60));
    EXPECT_EQ(result.status, 0);
    // The notice once, however long the wait, then the command's own line.
    EXPECT_EQ(result.out, *notice + "\nContext \"x\" created.\n");
    EXPECT_NE(config_text().find("  x:\n    server: https://x.example\n"), std::string::npos);
}

// A context deleted while its sign-in runs, and a new one made under the same name on
// another server, must not be given the tokens of that sign-in.
TEST_F(HostileFiles, ContextDeletedDuringLoginGetsNoTokens) {
    h::IssuerServer issuer({"--interval", "0", "--delay-ms", "20"});
    ASSERT_FALSE(issuer.url().empty());
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    h::Child login({e2e::zinthctl_path().string(), "login"},
                   e2e::environment({{"HOME", home_.path().string()}}));
    const auto visit = login.first_line(seconds(30));
    ASSERT_TRUE(visit);
    const std::string prefix = "Visit " + issuer.url() + "/device?user_code=";
    ASSERT_TRUE(visit->starts_with(prefix)) << *visit;

    // The sign-in waits for approval: meanwhile "dev" is deleted and made anew elsewhere.
    ASSERT_EQ(zinthctl({"config", "delete-context", "dev"}).status, 0);
    ASSERT_EQ(zinthctl({"config", "set-context", "dev", "--server", engine_.base_url()}).status, 0);
    const std::string code = visit->substr(prefix.size(), 9);
    ASSERT_TRUE(h::http_get(issuer.port(), "/realms/test/device?user_code=" + code));

    const e2e::RunResult outcome = login.finish(seconds(60));
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_EQ(outcome.err,
              "Error: config error: the tokens were not saved: context 'dev' now signs in with "
              "another OIDC issuer or client id\n");
    EXPECT_FALSE(fs::exists(h::credentials_path(home_.path())));
}

// Without /proc (a chroot, a minimal container) the unnamed temporary file cannot be named
// through /proc/self/fd; a named one takes its place. The child's own /proc/<pid>/fd is
// hidden in a private mount namespace; the rest of /proc stays, which the sanitizer runtime
// of the test build reads its settings from.
TEST_F(HostileFiles, SavingWorksWithoutProcToNameTemporaryFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: a private mount namespace";
    e2e::TempDir fresh;
    e2e::RunOptions options;
    options.args = {"-m",
                    "--propagation",
                    "private",
                    "/bin/sh",
                    "-c",
                    "mount -t tmpfs none /proc/$$/fd && exec \"$0\" \"$@\"",
                    e2e::zinthctl_path().string(),
                    "config",
                    "view"};
    options.env = e2e::environment({{"HOME", fresh.path().string()}});
    const e2e::RunResult result = e2e::run("/usr/bin/unshare", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, e2e::FIRST_RUN_NOTE);
    EXPECT_TRUE(result.out.starts_with("currentContext: default\n")) << result.out;
    const fs::path config = fresh.path() / ".zinthctl" / "config";
    EXPECT_EQ(e2e::read_file(config), result.out);
    EXPECT_EQ(e2e::mode_of(config), 0600u);
    for (const auto& entry : fs::directory_iterator(fresh.path() / ".zinthctl"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
}

// The command line that runs zinthctl with `args` under the umask `mask`, as a user whom
// permission bits bind: the test's own, or OTHER_USER when the test runs as root.
std::vector<std::string> as_bound_user(const std::string& mask, std::vector<std::string> args) {
    std::vector<std::string> argv{"/bin/sh", "-c", "umask " + mask + " && exec \"$0\" \"$@\""};
    if (::geteuid() == 0) {
        const std::string user = std::to_string(OTHER_USER);
        argv.insert(argv.end(),
                    {"/usr/bin/setpriv", "--reuid", user, "--regid", user, "--clear-groups"});
    }
    argv.push_back(e2e::zinthctl_path().string());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

e2e::RunResult run_as_bound_user(const fs::path& home, const std::string& mask,
                                 std::vector<std::string> args) {
    std::vector<std::string> argv = as_bound_user(mask, std::move(args));
    e2e::RunOptions options;
    options.args.assign(argv.begin() + 1, argv.end());
    options.env = e2e::environment({{"HOME", home.string()}});
    options.time_limit = seconds(60);
    return e2e::run(argv.front(), options);
}

// Gives `home` (and all in it) to the user of as_bound_user.
void give_to_bound_user(const fs::path& home) {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(home.c_str(), OTHER_USER, OTHER_USER), 0);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(entry.path().c_str(), OTHER_USER, OTHER_USER), 0) << entry.path();
}

// A umask without the owner's own bits must not leave a configuration folder that no later
// command can use: the first run and every later one work, and the folders and files get
// exactly their bits.
TEST_F(HostileFiles, AUmaskWithoutTheOwnersBitsLeavesAUsableFolder) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    ASSERT_FALSE(issuer.url().empty());
    for (std::string mask : {"0222", "0277"}) {
        e2e::TempDir home;
        give_to_bound_user(home.path());
        const fs::path folder = home.path() / ".zinthctl";
        struct Step {
            std::vector<std::string> args;
            std::string err;
        };
        const std::vector<Step> steps{
            {{"config", "set-context", "dev", "--server", "http://127.0.0.1:1", "--oidc-issuer",
              issuer.url(), "--oidc-client-id", "zinthctl"},
             e2e::FIRST_RUN_NOTE},
            {{"config", "use-context", "dev"}, ""},
            {{"login"}, ""},
            {{"whoami"}, ""},
            {{"config", "delete-context", "default"}, ""},
        };
        for (const Step& step : steps) {
            const e2e::RunResult result = run_as_bound_user(home.path(), mask, step.args);
            EXPECT_EQ(result.status, 0) << mask << " " << step.args[0] << ": " << result.err;
            EXPECT_EQ(result.err, step.err) << mask << " " << step.args[0];
        }
        EXPECT_EQ(e2e::mode_of(folder), 0700u) << mask;
        EXPECT_EQ(e2e::mode_of(folder / ".lock"), 0600u) << mask;
        EXPECT_EQ(e2e::mode_of(folder / "config"), 0600u) << mask;
        EXPECT_EQ(e2e::mode_of(folder / "credentials"), 0700u) << mask;
        EXPECT_EQ(e2e::mode_of(folder / "credentials" / "dev"), 0600u) << mask;
        EXPECT_EQ(e2e::read_file(folder / "config").find("  default:"), std::string::npos) << mask;
    }
}

// A configuration folder the user made read-only without a lock file in it, beside a
// credentials folder that can still be written: five commands at once, each finding the
// stored token expired, must not each refresh it with the same refresh token (an issuer that
// detects the reuse revokes the sign-in). Without the lock they refuse, saying what to do;
// with the folder writable again, one of them refreshes and the others use its tokens.
TEST_F(HostileFiles, RefreshesWithoutALockFileAreRefusedWhileTokensCanBeSaved) {
    h::IssuerServer issuer(
        {"--interval", "0", "--auto-approve", "--reuse-detection", "--delay-ms", "1000"});
    ASSERT_FALSE(issuer.url().empty());
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    give_to_bound_user(home_.path());
    const e2e::RunResult login = run_as_bound_user(home_.path(), "0077", {"login"});
    ASSERT_EQ(login.status, 0) << login.err;
    const fs::path stored = h::credentials_path(home_.path());
    auto expire = [&] {
        std::string text = e2e::read_file(stored);
        e2e::write_file(stored, text.substr(0, text.find("expiresAt: ")) +
                                    "expiresAt: 2020-01-01T00:00:00+00:00\n");
    };
    expire();
    const std::string expired = e2e::read_file(stored);
    auto five_at_once = [&] {
        std::vector<std::unique_ptr<h::Child>> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(
                std::make_unique<h::Child>(as_bound_user("0077", {"whoami"}),
                                           e2e::environment({{"HOME", home_.path().string()}})));
        std::vector<e2e::RunResult> results;
        for (auto& run : runs) results.push_back(run->finish(seconds(60)));
        return results;
    };

    ASSERT_EQ(::unlink(lock_file().c_str()), 0);
    ASSERT_EQ(::chmod(dir().c_str(), 0500), 0);
    for (const e2e::RunResult& result : five_at_once()) {
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_EQ(result.err,
                  "Error: config error: cannot create the lock file " + lock_file().string() +
                      ": Permission denied (os error 13); saving without it could "
                      "lose updates: make " +
                      dir().string() + " writable (`chmod u+w " + dir().string() + "`)\n");
    }
    EXPECT_EQ(h::logged_form_values(issuer.port(), "refresh_token"), std::vector<std::string>{});
    EXPECT_EQ(e2e::read_file(stored), expired);

    ASSERT_EQ(::chmod(dir().c_str(), 0700), 0);
    const std::string waiting = "waiting for another zinthctl to release " + lock_file().string();
    for (const e2e::RunResult& result : five_at_once()) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.err == "" || result.err == waiting + "\n") << result.err;
        EXPECT_TRUE(result.out.starts_with("Subject:       alice\n")) << result.out;
    }
    EXPECT_EQ(h::logged_form_values(issuer.port(), "refresh_token").size(), 1u);
}

// Saving sweeps the temporary files a killed save left in the credentials folder, by their
// names: no context can take such a name, so none loses its tokens to the sweep, and a
// leftover holding another context's tokens is never sent as those of a context.
TEST_F(HostileFiles, NoContextTakesTheNameOfATemporaryFile) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    ASSERT_FALSE(issuer.url().empty());
    const std::string oidc =
        "    server: http://127.0.0.1:1\n    oidc:\n" + h::oidc_section(issuer.url());
    e2e::write_file(dir() / "config",
                    "currentContext: dev\ncontexts:\n  .tmpAbC123:\n" + oidc + "  dev:\n" + oidc);
    auto refusal = [](const std::string& name) {
        return "Error: config error: invalid context name \"" + name +
               "\": names of \".tmp\" and six letters or digits are kept for temporary files\n";
    };
    // One that a configuration from an earlier version holds, and new ones.
    const std::vector<std::vector<std::string>> refused{
        {"login", "--context", ".tmpAbC123"},
        {"config", "set-context", ".tmpXyZ789", "--server", "https://x.example"},
        {"config", "rename-context", "dev", ".tmpXyZ789"},
    };
    const std::string before = config_text();
    for (const auto& args : refused) {
        const e2e::RunResult result = zinthctl(args);
        EXPECT_EQ(result.status, 1) << args[0] << ": " << result.out;
        EXPECT_EQ(result.err, refusal(args[0] == "login" ? ".tmpAbC123" : ".tmpXyZ789")) << args[1];
    }
    EXPECT_EQ(config_text(), before);
    // No sign-in was started for it.
    EXPECT_EQ(h::logged_form_values(issuer.port(), "client_id"), std::vector<std::string>{});

    const fs::path leftover = dir() / "credentials" / ".tmpAbC123";
    e2e::write_file(leftover, "accessToken: " + engine::test_token("mallory") + "\n");
    const e2e::RunResult other = zinthctl({"whoami", "--context", ".tmpAbC123"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out.find("mallory"), std::string::npos) << other.out;
    EXPECT_EQ(other.err, "Error: auth error: not logged in. Run `zinthctl login` or set --token\n");

    const e2e::RunResult signed_in = zinthctl({"login"});
    ASSERT_EQ(signed_in.status, 0) << signed_in.err;
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(dir() / "credentials" / "dev"));
}

// How many requests the issuer has been sent.
size_t issuer_requests(const h::IssuerServer& issuer) {
    const std::string log = h::http_get(issuer.port(), "/control/log").value_or("");
    size_t count = 0;
    for (size_t at = log.find("{\"method\":"); at != std::string::npos;
         at = log.find("{\"method\":", at + 1))
        ++count;
    return count;
}

// A sign-in whose tokens could not be stored is refused before it starts, with the message
// the save would give: the user is never sent through one whose tokens are then dropped, and
// nothing is asked of the issuer.
TEST_F(HostileFiles, LoginWhoseTokensCouldNotBeStoredIsRefusedBeforeTheSignIn) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    ASSERT_FALSE(issuer.url().empty());
    const std::string lock = lock_file().string();
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a lock that is a folder", [&] { fs::create_directory(lock_file()); },
         "config error: refusing to use " + lock + ": it is a folder; remove it"},
        {"a lock that is a symbolic link",
         [&] { fs::create_symlink(home_.path() / "none", lock_file()); },
         "config error: refusing to use " + lock + ": it is a symbolic link; remove it"},
        {"no lock file in a folder that cannot be written, beside credentials that can",
         [&] {
             fs::create_directory(dir() / "credentials");
             ASSERT_EQ(::chmod(dir().c_str(), 0500), 0);
         },
         "config error: cannot create the lock file " + lock +
             ": Permission denied (os error 13); saving without it could lose updates: make " +
             dir().string() + " writable (`chmod u+w " + dir().string() + "`)"},
    };
    for (const Case& c : cases) {
        if (fs::exists(dir())) {
            ASSERT_EQ(::chmod(dir().c_str(), 0700), 0);
        }
        fs::remove_all(dir());
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        c.make();
        give_to_bound_user(home_.path());
        const e2e::RunResult result = run_as_bound_user(home_.path(), "0077", {"login"});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "Error: " + c.error + "\n") << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(issuer_requests(issuer), 0u) << c.what;
        EXPECT_FALSE(fs::exists(h::credentials_path(home_.path()))) << c.what;
    }
    ASSERT_EQ(::chmod(dir().c_str(), 0700), 0);
}

// The same before a refresh, which spends the refresh token: with a credentials folder that
// cannot take the new tokens, an issuer that rotates refresh tokens would otherwise leave the
// user with none that works.
TEST_F(HostileFiles, NoSignInOrRefreshStartsWhileTheCredentialsFolderCannotTakeTokens) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: a credentials folder of another user";
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    ASSERT_FALSE(issuer.url().empty());
    const fs::path credentials = dir() / "credentials";
    const fs::path stored = h::credentials_path(home_.path());
    const std::string shown = credentials.string();
    struct Case {
        std::string what;
        uid_t owner;      // of the credentials folder (0755)
        bool bound_user;  // whether zinthctl runs as OTHER_USER, else as root
        std::string error;
    };
    const std::vector<Case> cases{
        {"another user's folder", OTHER_USER, false,
         "config error: refusing to use " + shown +
             ": it belongs to another user (uid 65534); remove it, or make it yours with "
             "`chown`"},
        {"root's folder, which this user cannot write", 0, true,
         "I/O error: failed to create temp file in " + shown +
             ": Permission denied (os error 13) at path \"" + shown + "\""},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir());
        h::write_config(home_.path(), h::oidc_section(issuer.url()));
        if (c.bound_user) give_to_bound_user(home_.path());
        auto run = [&](const std::string& command) {
            return c.bound_user ? run_as_bound_user(home_.path(), "0077", {command})
                                : zinthctl({command});
        };
        const e2e::RunResult signed_in = run("login");
        ASSERT_EQ(signed_in.status, 0) << c.what << ": " << signed_in.err;
        // The tokens have expired, and the folder is no longer fit to take new ones.
        const std::string text = e2e::read_file(stored);
        e2e::write_file(stored, text.substr(0, text.find("expiresAt: ")) +
                                    "expiresAt: 2020-01-01T00:00:00+00:00\n");
        if (c.bound_user) give_to_bound_user(home_.path());
        ASSERT_EQ(::chown(credentials.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(credentials.c_str(), 0755), 0);
        const std::string before = e2e::read_file(stored);
        const size_t asked = issuer_requests(issuer);

        const e2e::RunResult refresh = run("whoami");
        EXPECT_EQ(refresh.status, 1) << c.what;
        EXPECT_EQ(refresh.err, "Error: " + c.error + "\n") << c.what;
        EXPECT_EQ(h::logged_form_values(issuer.port(), "refresh_token"), std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(e2e::read_file(stored), before) << c.what;

        ASSERT_EQ(::unlink(stored.c_str()), 0);
        const e2e::RunResult login = run("login");
        EXPECT_EQ(login.status, 1) << c.what;
        EXPECT_EQ(login.err, "Error: " + c.error + "\n") << c.what;
        EXPECT_EQ(login.out, "") << c.what;
        EXPECT_FALSE(fs::exists(stored)) << c.what;
        EXPECT_EQ(issuer_requests(issuer), asked) << c.what;
    }
}

// Tokens that a command killed after deleting a context left under its name (or under a
// name a rename was to take) belong to no context: a context that comes into being under that
// name, however it is made, never sends them.
TEST_F(HostileFiles, TokensLeftUnderANameAreNotTakenByANewContextOfThatName) {
    const std::string engine = engine_.base_url();
    struct Case {
        std::string what;
        std::string name;
        std::string contexts;  // the configuration's contexts, without the leftover's
        std::vector<std::string> args;
        std::string input;
    };
    const std::string dev = "  dev:\n    server: " + engine + "\n";
    const std::vector<Case> cases{
        {"set-context", "h", dev, {"config", "set-context", "h", "--server", engine}, ""},
        {"rename-context", "h", dev, {"config", "rename-context", "dev", "h"}, ""},
        {"init", "h", dev, {"config", "init"}, "y\nh\n" + engine + "\n\n\n"},
        {"the first run", "default", "", {"config", "view"}, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir());
        e2e::write_file(dir() / "config", "currentContext: dev\ncontexts:" +
                                              (c.contexts.empty() ? " {}\n" : "\n" + c.contexts));
        const fs::path leftover = dir() / "credentials" / c.name;
        e2e::write_file(leftover, "accessToken: " + engine::test_token("mallory") + "\n");
        ASSERT_EQ(::chmod(leftover.parent_path().c_str(), 0700), 0);
        ASSERT_EQ(::chmod(leftover.c_str(), 0600), 0);

        const e2e::RunResult made = zinthctl(c.args, c.input);
        ASSERT_EQ(made.status, 0) << c.what << ": " << made.err;
        EXPECT_FALSE(fs::exists(leftover)) << c.what;
        const e2e::RunResult who = zinthctl({"whoami", "--context", c.name});
        EXPECT_EQ(who.status, 1) << c.what << ": " << who.out;
        EXPECT_EQ(who.out.find("mallory"), std::string::npos) << c.what << ": " << who.out;
        EXPECT_EQ(who.err,
                  "Error: auth error: not logged in. Run `zinthctl login` or set --token\n")
            << c.what;
    }
}

// A context is deleted only once its tokens are gone: deleted first, a command killed before
// it removed them would leave them for a new context of the same name.
TEST_F(HostileFiles, AContextWhoseTokensCannotBeRemovedIsNotDeleted) {
    e2e::write_file(dir() / "config", "currentContext: dev\ncontexts:\n  dev:\n    server: " +
                                          engine_.base_url() + "\n");
    const fs::path stored = h::credentials_path(home_.path());
    e2e::write_file(stored, "accessToken: " + engine::test_token("alice") + "\n");
    ASSERT_EQ(::chmod(stored.c_str(), 0600), 0);
    give_to_bound_user(home_.path());
    ASSERT_EQ(::chmod(stored.parent_path().c_str(), 0500), 0);
    const std::string before = config_text();
    const e2e::RunResult result =
        run_as_bound_user(home_.path(), "0077", {"config", "delete-context", "dev"});
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.err, "Error: I/O error: failed to remove credentials file " + stored.string() +
                              ": Permission denied (os error 13)\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(config_text(), before);
    EXPECT_TRUE(fs::exists(stored));
    ASSERT_EQ(::chmod(stored.parent_path().c_str(), 0700), 0);
}

// A save killed before its rename leaves a temporary file with tokens in the credentials
// folder. Every command that writes in the folder sweeps such files: also the migration of the
// older single file, and a deletion or a rename.
TEST_F(HostileFiles, EveryWriterOfTheCredentialsFolderSweepsStaleTemporaryFiles) {
    const std::string server = "    server: " + engine_.base_url() + "\n";
    struct Case {
        std::string what;
        std::vector<std::string> args;
        bool migrating;  // whether an older single file waits set aside
    };
    const std::vector<Case> cases{
        {"a resumed migration", {"whoami"}, true},
        {"delete-context", {"config", "delete-context", "other"}, false},
        {"rename-context", {"config", "rename-context", "other", "renamed"}, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir());
        e2e::write_file(dir() / "config", "currentContext: dev\ncontexts:\n  dev:\n" + server +
                                              "  other:\n" + server);
        const fs::path stale = dir() / "credentials" / ".tmpAbC123";
        e2e::write_file(stale, "accessToken: " + engine::test_token("mallory") + "\n");
        ASSERT_EQ(::chmod(stale.parent_path().c_str(), 0700), 0);
        if (c.migrating) {
            e2e::write_file(
                dir() / "credentials.migrating",
                "contexts:\n  dev:\n    accessToken: " + engine::test_token("alice") + "\n");
            ASSERT_EQ(::chmod((dir() / "credentials.migrating").c_str(), 0600), 0);
        }
        const e2e::RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
        EXPECT_FALSE(fs::exists(stale)) << c.what;
    }
}

// Names and values from a configuration copied from elsewhere reach the terminal escaped.
TEST_F(HostileFiles, ConfigOutputCannotDriveTheTerminal) {
    e2e::write_file(dir() / "config",
                    "currentContext: \"e\\e[31m\"\ncontexts:\n"
                    "  \"e\\e[31m\":\n    server: \"https://x.example/\\e]0;t\\a\"\n"
                    "  \"f\\u009b2J\":\n    defaultTenant: \"t\\u202e\"\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases{
        {{"config", "get-contexts"}, "* e\\u{1b}[31m\n  f\\u{9b}2J\n"},
        {{"config", "current-context"}, "e\\u{1b}[31m\n"},
        {{"config", "get", "server"}, "https://x.example/\\u{1b}]0;t\\u{7}\n"},
        {{"config", "get", "default-tenant", "--context",
          "f\xc2\x9b"
          "2J"},
         "t\\u{202e}\n"},
        {{"config", "set", "default-tenant", "a\x1b[2Jb"}, "default-tenant = a\\u{1b}[2Jb\n"},
        {{"config", "use-context",
          "f\xc2\x9b"
          "2J"},
         "Switched to context \"f\\u{9b}2J\".\n"},
        {{"config", "set-context", "g\x1b[8m"}, "Context \"g\\u{1b}[8m\" created.\n"},
        {{"config", "rename-context", "g\x1b[8m", "h\r"},
         "Context renamed: \"g\\u{1b}[8m\" \u2192 \"h\\r\".\n"},
        {{"config", "delete-context", "h\r"}, "Context \"h\\r\" deleted.\n"},
    };
    for (const Case& c : cases) {
        const e2e::RunResult result = zinthctl(c.args);
        EXPECT_EQ(result.out, c.out) << c.args[1];
    }
    // The file view stays YAML, whose escapes show every control character.
    const std::string view = zinthctl({"config", "view"}).out;
    EXPECT_NE(view.find("\"e\\e[31m\":"), std::string::npos) << view;
    for (char control : {'\x1b', '\x07', '\r'})
        EXPECT_EQ(view.find(control), std::string::npos) << int(control);
}

}  // namespace
