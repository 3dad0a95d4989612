// Helpers for the end-to-end sign-in tests, on top of the end-to-end process runner: the
// stand-in issuer as a child process, a child whose output is read while it runs, a plain
// HTTP GET on loopback, configuration and credentials files, and a test CA made with the
// openssl command.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support.hpp"

namespace e2e::issuer {

// The stand-in issuer, built beside the program: <build>/tools/oidc_issuer.
inline std::filesystem::path issuer_program() {
    return zinthctl_path().parent_path().parent_path().parent_path() / "tools" / "oidc_issuer";
}

// A started child with its standard output and error on pipes.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> env_lines;
        for (const auto& [name, value] : env) env_lines.push_back(name + "=" + value);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env_lines) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        kill_now();
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads standard output until it holds a whole line (or `limit` passes); returns it.
    std::optional<std::string> first_line(std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (out_text_.find('\n') == std::string::npos) {
            if (!read_some(deadline)) return std::nullopt;
        }
        return out_text_.substr(0, out_text_.find('\n'));
    }

    // Reads both pipes to their end and reaps the child; kills it when `limit` passes first.
    RunResult finish(std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (out_ >= 0 || err_ >= 0) {
            if (!read_some(deadline)) {
                kill_now();
                break;
            }
        }
        RunResult result;
        result.status = reap();
        result.out = out_text_;
        result.err = err_text_;
        return result;
    }

    void kill_now() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }

  private:
    bool read_some(std::chrono::steady_clock::time_point deadline) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready <= 0) return ready < 0 && errno == EINTR;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            int& fd = i == 0 ? out_ : err_;
            if (n <= 0) {
                close(fd);
                fd = -1;
            } else {
                (i == 0 ? out_text_ : err_text_).append(buffer, static_cast<size_t>(n));
            }
        }
        return true;
    }
    int reap() {
        if (pid_ <= 0) return status_;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = -1;
    std::string out_text_, err_text_;
};

// What every run gets besides HOME: PATH (the token command runs "sh"), no proxy for
// loopback, no colour.
inline std::map<std::string, std::string> environment(
    std::map<std::string, std::string> extra = {}) {
    const char* path = std::getenv("PATH");
    extra.emplace("PATH", path != nullptr ? path : "/usr/bin:/bin");
    extra.emplace("NO_PROXY", "*");
    extra.emplace("no_proxy", "*");
    extra.emplace("NO_COLOR", "1");
    return extra;
}

// The stand-in issuer as a child process, stopped when this goes away.
class IssuerProcess {
  public:
    explicit IssuerProcess(std::vector<std::string> options = {})
        : child_(with_program(std::move(options)), environment()) {
        if (auto line = child_.first_line(std::chrono::seconds(30))) url_ = *line;
    }
    const std::string& url() const { return url_; }  // the issuer URL, empty when it did not start
    int port() const {
        size_t colon = url_.find(':', url_.find("//"));
        return std::atoi(url_.c_str() + colon + 1);
    }

  private:
    static std::vector<std::string> with_program(std::vector<std::string> options) {
        options.insert(options.begin(), issuer_program().string());
        return options;
    }
    Child child_;
    std::string url_;
};

// GET http://127.0.0.1:<port><path>; the body (after the header block), or none.
inline std::optional<std::string> http_get(int port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request =
            "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    size_t body = answer.find("\r\n\r\n");
    if (body == std::string::npos) return std::nullopt;
    return answer.substr(body + 4);
}

// A CA, a server certificate it signed for 127.0.0.1 and localhost, and a self-signed one,
// written to `dir` by the openssl command: ca.pem, server.pem, server.key, self.pem, self.key.
inline bool make_test_certificates(const std::filesystem::path& dir) {
    std::string d = dir.string();
    std::ofstream(dir / "san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                   << "basicConstraints=CA:FALSE\n";
    std::vector<std::vector<std::string>> steps{
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key",
         "-out", d + "/ca.pem", "-days", "2", "-subj", "/CN=zinth test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key", "-out",
         d + "/server.csr", "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
         d + "/ca.key", "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile",
         d + "/san.ext"},
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/self.key",
         "-out", d + "/self.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost"},
    };
    for (auto& step : steps) {
        RunOptions options;
        options.args.assign(step.begin() + 1, step.end());
        options.env = environment();
        if (run("/usr/bin/openssl", options).status != 0) return false;
    }
    return true;
}

// <home>/.zinthctl/config with one current context "dev". `oidc` and `auth` are the YAML
// lines of those sections (indented by six spaces), empty to leave a section out.
inline void write_config(const std::filesystem::path& home, const std::string& oidc,
                         const std::string& auth = {}) {
    std::string text = "currentContext: dev\ncontexts:\n  dev:\n    server: http://127.0.0.1:1\n";
    if (!oidc.empty()) text += "    oidc:\n" + oidc;
    if (!auth.empty()) text += "    auth:\n" + auth;
    write_file(home / ".zinthctl" / "config", text);
}

inline std::string oidc_section(const std::string& issuer, const std::string& extra = {}) {
    return "      issuer: " + issuer + "\n      clientId: zinthctl\n" + extra;
}

inline std::filesystem::path credentials_path(const std::filesystem::path& home,
                                              const std::string& context = "dev") {
    return home / ".zinthctl" / "credentials" / context;
}

inline void write_credentials(const std::filesystem::path& home, const std::string& access,
                              const std::string& refresh, const std::string& expires_at) {
    write_file(credentials_path(home), "accessToken: " + access + "\nrefreshToken: " + refresh +
                                           "\nexpiresAt: " + expires_at + "\n");
}

// The secrets among `secrets` (empty ones skipped) that occur in `text`.
inline std::vector<std::string> leaked(const std::string& text,
                                       const std::vector<std::string>& secrets) {
    std::vector<std::string> found;
    for (const std::string& secret : secrets)
        if (!secret.empty() && text.find(secret) != std::string::npos) found.push_back(secret);
    return found;
}

// Values of `field` in form bodies the issuer logged (GET /control/log), e.g. every
// device_code or refresh_token that went over the wire.
inline std::vector<std::string> logged_form_values(int port, const std::string& field) {
    std::vector<std::string> values;
    std::string log = http_get(port, "/control/log").value_or("");
    std::string key = field + "=";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        size_t start = at + key.size();
        size_t end = log.find_first_of("&\"", start);
        values.push_back(log.substr(start, end - start));
    }
    return values;
}

}  // namespace e2e::issuer
