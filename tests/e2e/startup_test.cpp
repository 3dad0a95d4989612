// What the dynamic loader maps for zinthctl: commands that need no network load neither
// libcurl nor any of the HTTP and TLS libraries behind it (libcrypto included: the cipher
// opens it only when it encrypts); the first request loads libcurl.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/issuer_support.hpp"
#include "e2e/support.hpp"

namespace {

namespace h = e2e::issuer;

// Libraries of the HTTP and TLS stack (libcurl and what it needs for TLS and HTTP/2).
const std::vector<std::string> NETWORK_LIBRARIES = {"libcurl", "libssl", "libgnutls", "libnghttp2",
                                                    "libssh2"};

bool is_network_library(const std::string& name) {
    for (const std::string& prefix : NETWORK_LIBRARIES)
        if (name.starts_with(prefix)) return true;
    return false;
}

// The names the loader reports as opened under LD_DEBUG=files ("file=NAME [0]; ...").
std::set<std::string> opened_libraries(const std::string& ld_debug_output) {
    std::set<std::string> names;
    std::istringstream lines(ld_debug_output);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        size_t start = at + 5;
        names.insert(line.substr(start, line.find(' ', start) - start));
    }
    return names;
}

// The DT_NEEDED entries of an ELF file, as readelf shows them ("Shared library: [NAME]").
std::vector<std::string> needed_libraries(const std::filesystem::path& binary) {
    e2e::RunOptions options;
    options.args = {"-d", binary.string()};
    e2e::RunResult shown = e2e::run("/usr/bin/readelf", options);
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> names;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        size_t open = line.find('[');
        size_t close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

class Startup : public ::testing::Test {
  protected:
    e2e::RunResult traced(std::vector<std::string> args,
                          std::map<std::string, std::string> env = {}) {
        env.emplace("LD_DEBUG", "files");
        return e2e::run_zinthctl(home_.path(), std::move(args), e2e::environment(std::move(env)));
    }
    // A context whose issuer refuses connections: `login` makes one request and fails.
    void write_unreachable_issuer() {
        h::write_config(home_.path(), h::oidc_section("http://127.0.0.1:1"));
    }

    e2e::TempDir home_;
};

TEST_F(Startup, TheBinaryDoesNotNeedLibcurl) {
    std::vector<std::string> needed = needed_libraries(e2e::zinthctl_path());
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());
    for (const std::string& name : needed) EXPECT_FALSE(is_network_library(name)) << name;
}

TEST_F(Startup, CommandsWithoutNetworkLoadNoHttpOrTlsLibrary) {
    const std::vector<std::vector<std::string>> commands = {
        {"config", "get-contexts"},
        {"config", "set-context", "staging", "--server", "https://staging.example"},
        {"config", "use-context", "staging"},
        {"config", "get-contexts"},
        {"--version"},
        {"--help"},
    };
    for (const auto& args : commands) {
        std::string label = args.front() + " " + args.back();
        e2e::RunResult outcome = traced(args);
        EXPECT_EQ(outcome.status, 0) << label << "\n" << outcome.err;
        std::set<std::string> opened = opened_libraries(outcome.err);
        EXPECT_TRUE(opened.contains("libc.so.6")) << label << ": the loader reported nothing";
        for (const std::string& name : opened) EXPECT_FALSE(is_network_library(name)) << label;
    }
}

TEST_F(Startup, TheFirstRequestLoadsTheOpenSslBuildOfLibcurl) {
    write_unreachable_issuer();
    e2e::RunResult outcome = traced({"login"});
    EXPECT_EQ(outcome.status, 1);
    std::set<std::string> opened = opened_libraries(outcome.err);
    EXPECT_TRUE(opened.contains("libcurl.so.4"));
    EXPECT_TRUE(opened.contains("libssl.so.3"));
    EXPECT_FALSE(opened.contains("libcurl-gnutls.so.4"));
}

TEST_F(Startup, ALibcurlThatCannotBeLoadedFailsTheRequestWithoutACrash) {
    write_unreachable_issuer();
    std::filesystem::path libraries = home_.path() / "lib";
    e2e::write_file(libraries / "libcurl.so.4", "not a shared object\n");
    e2e::RunResult outcome = e2e::run_zinthctl(
        home_.path(), {"login"}, e2e::environment({{"LD_LIBRARY_PATH", libraries.string()}}));
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    std::string expected_start =
        "Error: auth error: failed to reach OIDC issuer: cannot load "
        "libcurl: " +
        (libraries / "libcurl.so.4").string() + ": ";
    EXPECT_TRUE(outcome.err.starts_with(expected_start)) << outcome.err;
}

}  // namespace
