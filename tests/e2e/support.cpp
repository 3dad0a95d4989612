/*
 * Runs programs for the end-to-end tests and captures what they print and how they end, beside
 * small helpers for files, permissions and secrets. The calls that start zinthctl with a home fill
 * in HOME and the arguments and pass through one general runner, which hands the work to the
 * process library. A separate path forks by hand, because there the output has to go to a
 * pseudo-terminal. Children see only the variables given to them, so tests build these with the
 * environment helper first. Failures to start are recorded as test failures, and an otherwise
 * unfilled result is returned.
 */
#include "e2e/support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

RunResult run(const std::filesystem::path& program, const RunOptions& options) {
    namespace process = zinth_commons::process;
    process::Spawn spawn;
    spawn.argv.push_back(program.string());
    spawn.argv.insert(spawn.argv.end(), options.args.begin(), options.args.end());
    // Creating the list even when there are no variables gives the child exactly options.env, and
    // nothing from the test's own environment.
    spawn.environment.emplace();
    for (const auto& [name, value] : options.env) spawn.environment->push_back(name + "=" + value);
    spawn.cwd = options.cwd;
    spawn.input = options.stdin_text;
    spawn.stdout_mode = options.stdout_mode;
    spawn.own_process_group = options.time_limit.has_value();
    RunResult result;
    auto finished = process::run(spawn, options.time_limit);
    if (!finished) {
        // A non-fatal failure: the test is marked as failed but goes on with a default result.
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(finished.error());
        return result;
    }
    result.out = std::move(finished->out);
    result.err = std::move(finished->err);
    result.status = finished->status;
    result.signal = finished->signal;
    result.timed_out = finished->killed;
    return result;
}

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so afterwards pattern holds the real name of the folder
    // it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "zinthctl-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // A test may have taken away its own rights to the folder, so the owner's are added back
    // before removal. Both calls report through an error code, which keeps the destructor from
    // throwing.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path zinthctl_path() {
    return ZINTHCTL_BINARY;
}

// emplace does not replace an existing key, so the entries passed in extra win over these
// defaults. The proxy exception is set in both spellings because programs differ in which one they
// read.
std::map<std::string, std::string> environment(std::map<std::string, std::string> extra) {
    const char* path = std::getenv("PATH");
    extra.emplace("PATH", path != nullptr ? path : "/usr/bin:/bin");
    extra.emplace("NO_PROXY", "*");
    extra.emplace("no_proxy", "*");
    extra.emplace("NO_COLOR", "1");
    return extra;
}

RunResult run_zinthctl(const std::filesystem::path& home, std::vector<std::string> args,
                       std::map<std::string, std::string> env, std::string stdin_text) {
    env.emplace("HOME", home.string());
    RunOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    options.stdin_text = std::move(stdin_text);
    return run(zinthctl_path(), options);
}

RunResult run_zinthctl_redirected(const std::filesystem::path& home, std::vector<std::string> args,
                                  const std::string& redirect,
                                  std::map<std::string, std::string> env) {
    env.emplace("HOME", home.string());
    RunOptions options;
    // The program and its arguments reach the shell as its positional parameters, unquoted
    // nowhere; only the redirection is shell text.
    options.args = {"-c", "exec \"$0\" \"$@\" " + redirect, zinthctl_path().string()};
    // The shell takes the program path as $0 and these as $1 onwards, so spaces or quotes in an
    // argument reach the program unchanged. Through exec the program replaces the shell, and the
    // status or signal seen is its own.
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = std::move(env);
    return run("/bin/sh", options);
}

// Only stdout is the terminal: stdin is /dev/null and stderr a pipe, so the two outputs stay
// apart. Of the options, just args, env and time_limit are used here.
RunResult run_on_terminal(const std::filesystem::path& program, const RunOptions& options) {
    RunResult result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        if (master >= 0) ::close(master);
        return result;
    }
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int err_pipe[2] = {-1, -1};
    if (slave < 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot open the terminal's other end: " << std::strerror(errno);
        ::close(master);
        if (slave >= 0) ::close(slave);
        return result;
    }
    // Raw mode stops the terminal from turning "\n" into "\r\n", so result.out holds the bytes as
    // the program wrote them.
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);

    // Everything the child needs is made before fork().
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<std::string> variables;
    for (const auto& [name, value] : options.env) variables.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    // These pointers lead into words and variables, so neither may change between here and execve.
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& variable : variables) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // Between fork and execve the child makes only plain system calls, with no allocation. dup2
    // leaves descriptors 0 to 2 open across execve, while the close-on-exec originals vanish.
    // Status 127 means that setup or execve failed.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(err_pipe[1], 2) < 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(err_pipe[1]);
    // The parent's copies of the child's ends are closed by now; while they were open, the reads
    // below would never see the end of the output.
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(master);
        ::close(err_pipe[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() +
                          options.time_limit.value_or(std::chrono::milliseconds(60000));
    // poll skips negative descriptors, so setting fd to -1 retires a stream while the other is
    // still read. Waiting on both keeps the child from blocking on a full pipe.
    pollfd fds[2] = {{master, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // revents is also set on a hang-up without data; the read then returns the end or an
            // error, which closes the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // The terminal reads EIO once the child and all it started have closed it.
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    // Descriptors are still open here only if the loop was left early, by the time limit or a poll
    // error.
    for (pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    // Collects the child, so no zombie stays behind. After a time-out, signal is normally SIGKILL.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// A file that cannot be opened gives "", the same as an empty one.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Only parts ended by a NUL count: "a\0b\0" gives a and b, while text after the last NUL is left
// out.
std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

::testing::AssertionResult shows_no_part_of(const RunResult& result, std::string_view secret) {
    // Looks for each run of three characters, so "abcd" is searched as "abc" and "bcd". A shorter
    // secret is searched whole, and an empty one always succeeds.
    const size_t run = std::min<size_t>(3, secret.size());
    for (size_t at = 0; run > 0 && at + run <= secret.size(); ++at) {
        const std::string part(secret.substr(at, run));
        for (const std::string* output : {&result.out, &result.err}) {
            if (output->find(part) != std::string::npos)
                return ::testing::AssertionFailure()
                       << "'" << part << "' in " << (output == &result.out ? "stdout" : "stderr")
                       << ": " << *output;
        }
    }
    return ::testing::AssertionSuccess();
}

// Follows symbolic links, so it gives the target's mode. The mask keeps the sticky and set-id
// bits, as in 01777; 0 also stands for a path that cannot be examined.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

}  // namespace e2e
