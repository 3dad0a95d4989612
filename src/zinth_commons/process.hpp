// The one way the program and its tests run another program: no shell unless asked for, the
// child's standard output and error read together (so neither pipe can fill up and stall it),
// standard input fed from a text, and SIGPIPE at its default action in the child whatever
// this process does with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zinth_commons::process {

// Where the child's standard output goes.
enum class StdoutMode {
    Capture,     // a pipe read into Finished::out
    ClosedPipe,  // a pipe whose reading end is closed before the child starts
    DevFull,     // /dev/full: every write fails with "no space left"
    Closed,      // no descriptor 1 at all, as after ">&-" in a shell
};

struct Spawn {
    // argv[0] names the program; a name without "/" is looked up in PATH.
    std::vector<std::string> argv;
    // "NAME=value" lines; none runs the child with this process's environment.
    std::optional<std::vector<std::string>> environment = std::nullopt;
    std::optional<std::filesystem::path> cwd = std::nullopt;
    std::string input;  // written to standard input, which is then closed
    StdoutMode stdout_mode = StdoutMode::Capture;
    bool keep_stderr = true;  // false: standard error is read and dropped
    // The child leads a process group of its own, and a kill ends that whole group, so that
    // nothing it started outlives it.
    bool own_process_group = false;
    // Standard output beyond this many bytes ends the child (Finished::overflowed); none
    // reads it all.
    std::optional<size_t> max_output = std::nullopt;
};

struct Finished {
    std::string out;
    std::string err;
    int status = -1;          // exit status, or -1 when the child was ended by a signal
    int signal = 0;           // the signal that ended the child, or 0
    bool killed = false;      // ended by us because its time ran out
    bool overflowed = false;  // ended by us because it printed more than Spawn::max_output
};

using Clock = std::chrono::steady_clock;

// A started child. Destroying it kills and reaps a child still running.
class Child {
  public:
    // The child, or the errno value of why it could not be started.
    static std::expected<Child, int> start(const Spawn& spawn);

    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Reads standard output until it holds a whole line; that line without its line feed, or
    // none when the output ends or `deadline` passes first.
    std::optional<std::string> first_line(Clock::time_point deadline);

    // Feeds the input, reads both outputs to their end and reaps the child; kills it when
    // `deadline` passes first.
    Finished finish(std::optional<Clock::time_point> deadline = std::nullopt);

    pid_t pid() const { return pid_; }

  private:
    Child() = default;
    // One round of poll over the open descriptors; false when the deadline passed.
    bool exchange_once(std::optional<Clock::time_point> deadline);
    void close_all();
    void kill_and_reap();
    // Waits for the child's end and records its status; false when `deadline` passes first.
    bool reap(std::optional<Clock::time_point> deadline);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string input_;
    size_t written_ = 0;
    bool keep_stderr_ = true;
    bool own_process_group_ = false;
    std::optional<size_t> max_output_;
    Finished result_;
};

// Starts the child and finishes it; the errno value when it cannot be started.
std::expected<Finished, int> run(const Spawn& spawn,
                                 std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace zinth_commons::process
