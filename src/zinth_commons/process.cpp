/*
 * Starts a child through posix_spawnp over three pipes, then drives it in poll rounds until its
 * output ends, a deadline passes or a size limit is exceeded. start hands the parent's pipe ends
 * to a Child; first_line and finish both advance it through exchange_once, which gathers output in
 * result_, so text read while waiting for a line still reaches the final result. A descriptor or
 * pid_ of -1 means closed or already reaped, and cleanup relies on that. finish moves the result
 * out, so it comes last.
 */
#include "zinth_commons/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace zinth_commons::process {
namespace {

// How often a child that closed its outputs is checked for its end while a deadline runs.
constexpr std::chrono::milliseconds REAP_POLL_INTERVAL{5};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;

    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    // start swaps the parent's ends out for -1, so on success this closes the child's ends; a
    // write end left open here would keep the output from ever ending.
    ~Pipe() {
        close_fd(read);
        close_fd(write);
    }
};

// The pointers refer into `texts`, which must stay alive and unchanged until the spawn call
// returns; the final null ends the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Writing to a child that stopped reading must fail with EPIPE, not end this process.
class IgnoreSigpipe {
  public:
    IgnoreSigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

  private:
    struct sigaction previous_ {};
};

}  // namespace

std::expected<Child, int> Child::start(const Spawn& spawn) {
    if (spawn.argv.empty()) return std::unexpected(EINVAL);
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) return std::unexpected(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copies lose close-on-exec, so the child keeps them while the pipe originals vanish
    // at exec.
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    if (spawn.stdout_mode == StdoutMode::DevFull) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    } else if (spawn.stdout_mode == StdoutMode::Closed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        close_fd(out.read);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    }
    if (spawn.cwd) posix_spawn_file_actions_addchdir_np(&actions, spawn.cwd->c_str());
    if (spawn.stdout_mode == StdoutMode::ClosedPipe) close_fd(out.read);

    // The child starts with SIGPIPE at its default action even where this process ignores it
    // (an ignored signal would be inherited through exec).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (spawn.own_process_group) {
        // Group 0 makes the child's own pid its group id, which lets kill_and_reap signal the
        // group as -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<std::string> argv_texts = spawn.argv;
    std::vector<char*> argv = pointers(argv_texts);
    // An empty list that is present gives the child an empty environment; only an absent one falls
    // back to environ.
    std::vector<std::string> env_texts = spawn.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp = pointers(env_texts);

    Child child;
    const int spawned = ::posix_spawnp(&child.pid_, argv[0], &actions, &attributes, argv.data(),
                                       spawn.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number instead of setting errno. pid_ is unspecified then and
    // must be reset, or the destructor could signal it.
    if (spawned != 0) {
        child.pid_ = -1;
        return std::unexpected(spawned);
    }
    std::swap(child.in_, in.write);
    std::swap(child.out_, out.read);
    std::swap(child.err_, err.read);
    child.input_ = spawn.input;
    child.keep_stderr_ = spawn.keep_stderr;
    child.own_process_group_ = spawn.own_process_group;
    child.max_output_ = spawn.max_output;
    if (child.input_.empty()) {
        close_fd(child.in_);
    } else {
        // A blocking write of more than the pipe holds would wait for a child that may itself
        // be waiting for us to read its output.
        ::fcntl(child.in_, F_SETFL, ::fcntl(child.in_, F_GETFL) | O_NONBLOCK);
    }
    return child;
}

// Leaves -1 behind in the source; otherwise the destructor of the moved-from local in start would
// kill the child just returned.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      input_(std::move(other.input_)),
      written_(other.written_),
      keep_stderr_(other.keep_stderr_),
      own_process_group_(other.own_process_group_),
      max_output_(other.max_output_),
      result_(std::move(other.result_)) {}

Child::~Child() {
    kill_and_reap();
    close_all();
}

void Child::close_all() {
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

void Child::kill_and_reap() {
    // Without this guard a pid_ of -1 could make kill signal every process it is permitted to.
    if (pid_ <= 0) return;
    ::kill(own_process_group_ ? -pid_ : pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result_.signal = SIGKILL;
    result_.status = -1;
}

bool Child::exchange_once(std::optional<Clock::time_point> deadline) {
    int timeout = -1;
    if (deadline) {
        // Less than a millisecond left truncates to 0 and counts as passed. A longer wait is
        // capped at 1,000,000 ms; when the cap runs out first, the round returns true and the
        // caller polls again.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) return false;
        timeout = static_cast<int>(std::min<long long>(left.count(), 1'000'000));
    }
    // poll skips negative descriptors and leaves their revents 0, so closed streams need no
    // special case. Callers keep at least one open, since without a deadline poll would otherwise
    // block indefinitely.
    std::array<pollfd, 3> fds{{{in_, POLLOUT, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return !deadline || Clock::now() < *deadline;
    if (fds[0].revents != 0) {
        const ssize_t n = ::write(in_, input_.data() + written_, input_.size() - written_);
        if (n > 0) written_ += static_cast<size_t>(n);
        // A full pipe (EAGAIN) or an interrupted write leaves the rest for a later round. Other
        // failures, such as EPIPE, drop it; closing after the last byte shows the child the end of
        // its input.
        if ((n < 0 && errno != EINTR && errno != EAGAIN) || written_ == input_.size())
            close_fd(in_);
    }
    std::array<char, 65536> buffer;
    const auto drain = [&](const pollfd& polled, int& fd, std::string* into) {
        if (polled.revents == 0) return;
        // One read per round: these descriptors block, so a second read without a new poll could
        // hang past the deadline.
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            if (into != nullptr) into->append(buffer.data(), static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close_fd(fd);
        }
    };
    drain(fds[1], out_, &result_.out);
    drain(fds[2], err_, keep_stderr_ ? &result_.err : nullptr);
    return true;
}

std::optional<std::string> Child::first_line(Clock::time_point deadline) {
    IgnoreSigpipe quiet;
    while (result_.out.find('\n') == std::string::npos) {
        if (out_ < 0 || !exchange_once(deadline)) return std::nullopt;
    }
    return result_.out.substr(0, result_.out.find('\n'));
}

Finished Child::finish(std::optional<Clock::time_point> deadline) {
    {
        IgnoreSigpipe quiet;
        while (in_ >= 0 || out_ >= 0 || err_ >= 0) {
            if (!exchange_once(deadline)) {
                result_.killed = true;
                kill_and_reap();
                break;
            }
            // Exactly the limit passes: with a limit of 10, an 11th byte ends the child and
            // discards the output.
            if (max_output_ && result_.out.size() > *max_output_) {
                result_.overflowed = true;
                result_.out.clear();
                kill_and_reap();
                break;
            }
        }
    }
    close_all();
    // A child that closed its outputs may still run on: the deadline bounds that wait too.
    if (pid_ > 0 && !reap(deadline)) {
        result_.killed = true;
        kill_and_reap();
    }
    return std::move(result_);
}

bool Child::reap(std::optional<Clock::time_point> deadline) {
    int status = 0;
    for (;;) {
        // WNOHANG gives 0 while the child still runs, leading to the sleep and retry. Without a
        // deadline waitpid blocks instead, so the branch that dereferences `deadline` is not
        // reached.
        const pid_t ended = ::waitpid(pid_, &status, deadline ? WNOHANG : 0);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
        if (ended == 0) {
            if (Clock::now() >= *deadline) return false;
            std::this_thread::sleep_for(REAP_POLL_INTERVAL);
        }
    }
    pid_ = -1;
    if (WIFEXITED(status)) result_.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    return true;
}

std::expected<Finished, int> run(const Spawn& spawn,
                                 std::optional<std::chrono::milliseconds> limit) {
    auto child = Child::start(spawn);
    if (!child) return std::unexpected(child.error());
    std::optional<Clock::time_point> deadline;
    // The limit starts counting only after the spawn has succeeded.
    if (limit) deadline = Clock::now() + *limit;
    return child->finish(deadline);
}

}  // namespace zinth_commons::process
