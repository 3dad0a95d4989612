// Runs a built program as a user would (through the program's own process runner): given
// arguments, a clean environment and standard input text, capturing standard output,
// standard error and the exit status. No shell is involved. Shared by every end-to-end test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zinth_commons/process.hpp"

namespace e2e {

using zinth_commons::process::StdoutMode;

struct RunOptions {
    std::vector<std::string> args;           // after the program name
    std::map<std::string, std::string> env;  // the child's whole environment
    std::string stdin_text;                  // written to the child, then closed
    StdoutMode stdout_mode = StdoutMode::Capture;
    std::optional<std::filesystem::path> cwd;  // working folder of the child
    // When set, the child and everything it started (its process group) are killed once
    // this much time has passed; RunResult::timed_out then says so.
    std::optional<std::chrono::milliseconds> time_limit;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the child was killed by a signal
    int signal = 0;   // the signal that ended the child, or 0
    bool timed_out = false;
};

// Runs `program` to its end. Fails the calling test (and returns status -1) when the child
// cannot be started.
RunResult run(const std::filesystem::path& program, const RunOptions& options);

// A fresh folder under the system's temporary folder, removed with everything in it when
// the value goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The note of zinthctl's first run, on standard error, with the built-in server URL.
inline const std::string FIRST_RUN_NOTE =
    "Created default context (https://api.zinth-engine.example). Run `zinthctl login` to "
    "authenticate.\n";

// The built zinthctl binary.
std::filesystem::path zinthctl_path();

// What every run gets besides HOME: PATH (a token command runs "sh"), no proxy for
// loopback, no colour. `extra` comes first: a name it holds keeps its value there.
std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {});

// Runs zinthctl with HOME set to `home` and nothing else in its environment but `env`.
RunResult run_zinthctl(const std::filesystem::path& home, std::vector<std::string> args,
                       std::map<std::string, std::string> env = {}, std::string stdin_text = "");

// Runs zinthctl as run_zinthctl does, with standard input set up by the shell redirection
// `redirect` instead (for example "</tmp/folder" or "0>/dev/null").
RunResult run_zinthctl_redirected(const std::filesystem::path& home, std::vector<std::string> args,
                                  const std::string& redirect,
                                  std::map<std::string, std::string> env = {});

// Runs `program` with its standard output on a pseudo-terminal (in raw mode, so that the bytes
// arrive as written) and standard input on /dev/null; RunResult::out holds what the terminal
// received. Standard error and the time limit as for run().
RunResult run_on_terminal(const std::filesystem::path& program, const RunOptions& options);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
// Permission bits of the file or folder (e.g. 0600).
unsigned mode_of(const std::filesystem::path& path);

// The parts of `text` that each end with a NUL; what follows the last NUL is dropped.
std::vector<std::string> split_nul(const std::string& text);

// Success when neither standard output nor standard error holds a run of `secret` three bytes
// long (all of it, when shorter); otherwise the run found and where.
::testing::AssertionResult shows_no_part_of(const RunResult& result, std::string_view secret);

}  // namespace e2e
