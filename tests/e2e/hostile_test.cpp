// zinthctl against hostile issuers and hostile local conditions: what a server sends cannot
// drive the terminal, downgrade to clear text, exhaust memory or hang the program, and
// what is on this machine cannot make it lose, leak or strand data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"

namespace {

namespace fs = std::filesystem;
namespace h = e2e::issuer;
using std::chrono::seconds;

const std::string PAST = "2020-01-01T00:00:00+00:00";
const std::string EXPIRED_NOTE = "Stored token expired. Run `zinthctl login` to re-authenticate.\n";
const std::string NOT_LOGGED_IN =
    "Error: auth error: not logged in. Run `zinthctl login` or set --token\n";

class Hostile : public ::testing::Test {
  protected:
    e2e::RunResult zinthctl(std::vector<std::string> args,
                            std::map<std::string, std::string> extra = {}) {
        return e2e::run_zinthctl(home_.path(), std::move(args), e2e::environment(std::move(extra)));
    }
    e2e::RunResult login(const std::string& issuer_url) {
        fs::remove_all(dir());
        h::write_config(home_.path(), h::oidc_section(issuer_url));
        return zinthctl({"login"});
    }
    fs::path dir() const { return home_.path() / ".zinthctl"; }
    static std::string log_of(const h::IssuerServer& issuer) {
        return h::http_get(issuer.port(), "/control/log").value_or("<no answer>");
    }

    e2e::TempDir home_;
};

// ---- From the network ----------------------------------------------------------------------

TEST_F(Hostile, IssuerTextsCannotDriveTheTerminal) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve", "--user-code",
                            "AB\x1b]0;pwned\x07-CD", "--verification-uri",
                            "https://id.example/\x1b[2J\x1b[H", "--subject", "eve\x1b[31m\r\nroot",
                            "--organizations", "acme\x1b[8m", "--roles",
                            "admin\xc2\x9b"
                            "5m"});
    e2e::RunResult outcome = login(issuer.url());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(
        outcome.out.starts_with("Visit https://id.example/\\u{1b}[2J\\u{1b}[H and enter code: "
                                "AB\\u{1b}]0;pwned\\u{7}-CD\nWaiting for authentication...\n"
                                "Logged in as eve\\u{1b}[31m\\r\\nroot. Token expires at "))
        << outcome.out;

    e2e::RunResult whoami = zinthctl({"whoami"});
    ASSERT_EQ(whoami.status, 0) << whoami.err;
    EXPECT_TRUE(whoami.out.starts_with(
        "Subject:       eve\\u{1b}[31m\\r\\nroot\nIssuer:        " + issuer.url() +
        "\nRoles:         admin\\u{9b}5m\n"
        "Organizations: acme\\u{1b}[8m\n"))
        << whoami.out;
    for (const std::string* text : {&outcome.out, &whoami.out}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos);
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos);
    }
}

TEST_F(Hostile, AuthErrorsFromTheIssuerAreEscaped) {
    h::IssuerServer issuer({"--interval", "0", "--poll-error", "bad\x1b[2J",
                            "--poll-error-description", "try again\nError: fake line"});
    e2e::RunResult outcome = login(issuer.url());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "Error: auth error: bad\\u{1b}[2J \u2014 try again\\nError: fake line\n");

    // The refresh failure note quotes the issuer's error too.
    h::IssuerServer refusing({"--reject-refresh", "--poll-error-description", "gone\x1b[2J"});
    h::write_config(home_.path(), h::oidc_section(refusing.url()));
    h::write_credentials(home_.path(), "stored-access", "stored-refresh", PAST);
    e2e::RunResult whoami = zinthctl({"whoami"});
    EXPECT_EQ(whoami.status, 1);
    EXPECT_EQ(whoami.err,
              "Token refresh failed: token refresh failed: Failed fetching token: Server returned "
              "error response: invalid_grant: gone\\u{1b}[2J\n" +
                  EXPIRED_NOTE + NOT_LOGGED_IN);
}

// A plain-http twin of an https issuer: whatever reaches it went out in clear text.
class Downgrade : public Hostile {
  protected:
    void SetUp() override { ASSERT_TRUE(h::make_test_certificates(certs_.path())); }
    std::unique_ptr<h::IssuerServer> https_issuer(std::vector<std::string> options) {
        options.insert(options.begin(), {"--https", cert("server.pem"), cert("server.key")});
        return std::make_unique<h::IssuerServer>(options);
    }
    std::map<std::string, std::string> trust() const { return {{"SSL_CERT_FILE", cert("ca.pem")}}; }
    std::string cert(const std::string& name) const { return (certs_.path() / name).string(); }
    std::string plain_base() const { return "http://127.0.0.1:" + std::to_string(plain_.port()); }

    e2e::TempDir certs_;
    h::IssuerServer plain_{{"--interval", "0", "--auto-approve"}};
};

TEST_F(Downgrade, ARedirectFromHttpsToHttpIsRefused) {
    auto issuer =
        https_issuer({"--discovery-redirect", plain_.url() + "/.well-known/openid-configuration"});
    h::write_config(home_.path(), h::oidc_section(issuer->url()));
    e2e::RunResult outcome = zinthctl({"login"}, trust());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "Error: auth error: failed to reach OIDC issuer: refused redirect from https to "
              "http (" +
                  plain_.url() + "/.well-known/openid-configuration)\n");
    EXPECT_EQ(log_of(plain_), "[]");
}

TEST_F(Downgrade, NoCredentialGoesToAnHttpEndpointOfAnHttpsIssuer) {
    auto issuer = https_issuer({"--endpoint-base", plain_base(), "--interval", "0"});
    h::write_config(home_.path(), h::oidc_section(issuer->url()));
    e2e::RunResult outcome = zinthctl({"login"}, trust());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Error: auth error: refusing device_authorization_endpoint " +
                               plain_base() +
                               "/realms/test/protocol/openid-connect/auth/device: plain http "
                               "from an https issuer\n");

    // Refresh token and client secret stay home too.
    h::write_credentials(home_.path(), "stored-access", "stored-refresh-secret", PAST);
    e2e::RunResult refresh = zinthctl({"whoami"}, trust());
    EXPECT_EQ(refresh.status, 1);
    EXPECT_EQ(refresh.err,
              "Token refresh failed: token refresh failed: OIDC discovery failed: refusing "
              "token_endpoint " +
                  plain_base() +
                  "/realms/test/protocol/openid-connect/token: plain http from an https "
                  "issuer\n" +
                  EXPIRED_NOTE + NOT_LOGGED_IN);
    fs::remove_all(dir() / "credentials");
    auto with_secret = trust();
    with_secret["ZINTHCTL_CLIENT_SECRET"] = "machine-secret";
    e2e::RunResult machine = zinthctl({"whoami"}, with_secret);
    EXPECT_EQ(machine.status, 1);
    EXPECT_TRUE(machine.err.starts_with("Client credentials auth failed: ")) << machine.err;
    EXPECT_EQ(log_of(plain_), "[]");
}

TEST_F(Hostile, AnOversizedAnswerIsRefused) {
    h::IssuerServer issuer({"--pad-bytes", "2000000"});
    e2e::RunResult outcome = login(issuer.url());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "Error: auth error: failed to reach OIDC issuer: response body larger than "
              "1048576 bytes\n");
}

TEST_F(Hostile, AnIssuerThatNeverAnswersLeavesTheProgramWaitingOnlyOnTheStallLimit) {
    // Listens but never accepts: the connection completes in the kernel and the request gets
    // no answer. The program has no total limit here, so only the stall limit (a minute; the
    // transport's own tests prove it ends a silent request) can end the wait. Seconds later
    // the program has sent its request and still waits, quietly: no shorter limit, no error.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 16), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/realms/x";
    h::write_config(home_.path(), h::oidc_section(url));
    e2e::RunOptions options;
    options.args = {"login"};
    options.env = e2e::environment({{"HOME", home_.path().string()}});
    options.time_limit = std::chrono::seconds(3);
    e2e::RunResult outcome = e2e::run(e2e::zinthctl_path(), options);
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");

    int connection = ::accept4(silent, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ::close(silent);
    ASSERT_GE(connection, 0) << "the program never connected";
    std::string request(4096, '\0');
    ssize_t got = ::recv(connection, request.data(), request.size(), 0);
    ::close(connection);
    ASSERT_GT(got, 0);
    request.resize(static_cast<size_t>(got));
    EXPECT_TRUE(request.starts_with("GET /realms/x/.well-known/openid-configuration HTTP/1.1\r\n"))
        << request;
}

TEST_F(Hostile, APasswordInTheIssuerUrlNeverShows) {
    int closed_port;
    {
        h::IssuerServer gone;
        closed_port = gone.port();
    }
    std::string issuer =
        "http://admin:pw-hunter2@127.0.0.1:" + std::to_string(closed_port) + "/realms/test";
    h::write_config(home_.path(), h::oidc_section(issuer));
    e2e::RunResult outcome = zinthctl({"whoami"}, {{"ZINTHCTL_CLIENT_SECRET", "machine-secret"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("failed to reach OIDC issuer at http://127.0.0.1:"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("hunter2"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("admin"), std::string::npos) << outcome.err;
}

// ---- On this machine -----------------------------------------------------------------------

TEST_F(Hostile, FoldersAreCreatedOwnerOnlyUnderAnyUmask) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    mode_t old = ::umask(0);  // inherited by the runs below
    e2e::RunResult first =
        zinthctl({"config", "set-context", "dev", "--server", "https://x", "--oidc-issuer",
                  issuer.url(), "--oidc-client-id", "zinthctl"});
    e2e::RunResult signed_in = zinthctl({"login", "--context", "dev"});
    ::umask(old);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(signed_in.status, 0) << signed_in.err;
    EXPECT_EQ(e2e::mode_of(dir()), 0700u);
    EXPECT_EQ(e2e::mode_of(dir() / "credentials"), 0700u);
    EXPECT_EQ(e2e::mode_of(dir() / "credentials" / "dev"), 0600u);
    EXPECT_EQ(e2e::mode_of(dir() / ".lock"), 0600u);
}

TEST_F(Hostile, ParallelUpdatesAreAllKept) {
    constexpr int RUNS = 24;
    // The first run of every process races too: the default context is written once.
    std::vector<std::unique_ptr<h::Child>> runs;
    for (int i = 0; i < RUNS; ++i) {
        std::string name = "ctx" + std::to_string(i);
        runs.push_back(std::make_unique<h::Child>(
            std::vector<std::string>{e2e::zinthctl_path().string(), "config", "set-context", name,
                                     "--server", "https://" + name + ".example"},
            e2e::environment({{"HOME", home_.path().string()}})));
    }
    for (auto& run : runs) {
        e2e::RunResult outcome = run->finish(seconds(120));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
    e2e::RunResult listed = zinthctl({"config", "get-contexts"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (int i = 0; i < RUNS; ++i)
        EXPECT_NE(listed.out.find("  ctx" + std::to_string(i) + "\n"), std::string::npos)
            << "ctx" << i << " lost:\n"
            << listed.out;
    EXPECT_NE(listed.out.find("* default\n"), std::string::npos) << listed.out;
}

TEST_F(Hostile, TheFirstRunKeepsAFileItReplaces) {
    const std::string typo =
        "currentContext: prod\nContexts:\n  prod:\n    server: https://prod.example\n"
        "    auth:\n      token: precious\n";
    e2e::write_file(dir() / "config", typo);
    e2e::RunResult outcome = zinthctl({"config", "get-contexts"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "* default\n");
    EXPECT_EQ(outcome.err, e2e::FIRST_RUN_NOTE);
    EXPECT_EQ(e2e::read_file(dir() / "config.bak"), typo);
    EXPECT_EQ(e2e::mode_of(dir() / "config.bak"), 0600u);

    // No backup of a file that held nothing but an empty configuration.
    fs::remove(dir() / "config.bak");
    e2e::write_file(dir() / "config", "currentContext: null\ncontexts: {}\n");
    EXPECT_EQ(zinthctl({"config", "get-contexts"}).err, e2e::FIRST_RUN_NOTE);
    EXPECT_FALSE(fs::exists(dir() / "config.bak"));
}

TEST_F(Hostile, OnlySmallRegularFilesAreRead) {
    fs::create_directories(dir() / "credentials");
    fs::path config = dir() / "config";
    struct Case {
        std::string label;
        std::function<void(const fs::path&)> make;
        std::string why;
    };
    std::vector<Case> cases{
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
        {"huge",
         [](const fs::path& p) { e2e::write_file(p, "# " + std::string(300 << 10, 'x') + "\n"); },
         "file larger than 262144 bytes"},
    };
    for (const Case& c : cases) {
        fs::remove_all(config);
        c.make(config);
        e2e::RunResult outcome = zinthctl({"config", "get-contexts"});
        EXPECT_EQ(outcome.status, 1) << c.label;
        EXPECT_EQ(outcome.err,
                  "Error: I/O error: failed to read " + config.string() + ": " + c.why + "\n")
            << c.label;
    }

    // A credentials file the same.
    fs::remove_all(config);
    h::write_config(home_.path(), "", "      token: static\n");
    fs::path stored = h::credentials_path(home_.path());
    ASSERT_EQ(::mkfifo(stored.c_str(), 0600), 0);
    e2e::RunResult outcome = zinthctl({"whoami"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "Error: I/O error: failed to read " + stored.string() + ": not a regular file\n");
}

TEST_F(Hostile, StaleTemporaryFilesOfOursAreRemovedOnTheNextWrite) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    e2e::write_file(dir() / ".tmpAb12Cd", "accessToken: left-by-a-kill\n");
    e2e::write_file(dir() / "credentials" / ".tmpZz9Yy8", "accessToken: left-by-a-kill\n");
    e2e::write_file(dir() / ".tmp-notes", "mine\n");  // not a name of ours

    EXPECT_EQ(zinthctl({"config", "set-context", "x", "--server", "https://x"}).status, 0);
    EXPECT_FALSE(fs::exists(dir() / ".tmpAb12Cd"));
    EXPECT_TRUE(fs::exists(dir() / ".tmp-notes"));
    EXPECT_EQ(zinthctl({"login"}).status, 0);
    EXPECT_FALSE(fs::exists(dir() / "credentials" / ".tmpZz9Yy8"));

    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir()))
        left.push_back(entry.path().lexically_relative(dir()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".lock", ".tmp-notes", "config", "credentials",
                                              "credentials/dev"}));
}

TEST_F(Hostile, AClosedStandardOutputNeverCapturesOutput) {
    h::IssuerServer issuer({"--interval", "0", "--auto-approve"});
    h::write_config(home_.path(), h::oidc_section(issuer.url()));
    e2e::RunOptions options;
    options.args = {"login"};
    options.env = e2e::environment({{"HOME", home_.path().string()}});
    options.stdout_mode = e2e::StdoutMode::Closed;
    e2e::RunResult outcome = e2e::run(e2e::zinthctl_path(), options);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(fs::exists(h::credentials_path(home_.path())));
    std::string log = log_of(issuer);
    EXPECT_EQ(log.find("Visit"), std::string::npos) << log;
    EXPECT_EQ(log.find("Logged in"), std::string::npos) << log;

    // A command that writes files: its output lands in none of them.
    options.args = {"config", "set-context", "x", "--server", "https://x"};
    outcome = e2e::run(e2e::zinthctl_path(), options);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(e2e::read_file(dir() / ".lock"), "");
    EXPECT_EQ(e2e::read_file(dir() / "config").find("created"), std::string::npos);
}

TEST_F(Hostile, ClosedStandardInputAndErrorNeverCaptureOutput) {
    // The first run writes its note to standard error while it holds the folder's lock file
    // open; with descriptors 0 and 2 closed the lock file would be descriptor 0 or 2.
    std::string program = e2e::zinthctl_path().string();
    std::string home = "HOME=" + home_.path().string();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(STDIN_FILENO);
        ::close(STDERR_FILENO);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        char* argv[] = {program.data(), const_cast<char*>("config"),
                        const_cast<char*>("current-context"), nullptr};
        char* envp[] = {home.data(), const_cast<char*>("NO_COLOR=1"), nullptr};
        ::execve(program.c_str(), argv, envp);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(e2e::read_file(dir() / ".lock"), "");
    EXPECT_EQ(zinthctl({"config", "current-context"}).out, "default\n");
}

}  // namespace
