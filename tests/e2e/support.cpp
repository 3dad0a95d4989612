#include "e2e/support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    spawn.environment.emplace();
    for (const auto& [name, value] : options.env) spawn.environment->push_back(name + "=" + value);
    spawn.cwd = options.cwd;
    spawn.input = options.stdin_text;
    spawn.stdout_mode = options.stdout_mode;
    spawn.own_process_group = options.time_limit.has_value();
    RunResult result;
    auto finished = process::run(spawn, options.time_limit);
    if (!finished) {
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
    std::string pattern = (std::filesystem::temp_directory_path() / "zinthctl-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path zinthctl_path() {
    return ZINTHCTL_BINARY;
}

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

std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

}  // namespace e2e
