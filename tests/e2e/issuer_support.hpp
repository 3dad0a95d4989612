// Helpers for the end-to-end sign-in tests, on top of the end-to-end process runner: the
// stand-in issuer on a thread of the test, a plain HTTP GET on loopback, configuration and
// credentials files, and a test CA made with the openssl command.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support.hpp"
#include "oidc_issuer/issuer.hpp"
#include "standin/server.hpp"
#include "zinth_commons/process.hpp"

namespace e2e::issuer {

// The stand-in issuer, serving on a thread of this process, stopped when this goes away.
// `options` are the stand-in's command-line options ("--https CERT KEY", "--name value").
class IssuerServer {
  public:
    explicit IssuerServer(std::vector<std::string> options = {}) {
        options.insert(options.begin(), "oidc_issuer");
        std::vector<char*> argv;
        for (std::string& option : options) argv.push_back(option.data());
        auto command_line = standin::parse_command_line(static_cast<int>(argv.size()), argv.data());
        if (!command_line) {
            ADD_FAILURE() << command_line.error();
            return;
        }
        issuer_ = std::make_unique<oidc_issuer::Issuer>(oidc_issuer::Options{}, command_line->tls);
        for (const auto& [name, value] : command_line->switches) {
            if (!issuer_->set_option(name, value)) {
                ADD_FAILURE() << "bad issuer option --" << name << " " << value;
                return;
            }
        }
        if (!issuer_->bind()) return;
        issuer_->start();
        url_ = issuer_->issuer_url();
    }
    const std::string& url() const { return url_; }  // the issuer URL, empty when it did not start
    int port() const {
        size_t colon = url_.find(':', url_.find("//"));
        return std::atoi(url_.c_str() + colon + 1);
    }

  private:
    std::unique_ptr<oidc_issuer::Issuer> issuer_;  // stops serving when this goes
    std::string url_;
};

// A child whose output is read while it runs (zinthctl login, answered by a test).
class Child {
  public:
    Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
        zinth_commons::process::Spawn spawn;
        spawn.argv = std::move(argv);
        spawn.environment.emplace();
        for (const auto& [name, value] : env) spawn.environment->push_back(name + "=" + value);
        auto child = zinth_commons::process::Child::start(spawn);
        if (child) child_.emplace(std::move(*child));
    }

    // The first whole line of standard output, or none when `limit` passes first.
    std::optional<std::string> first_line(std::chrono::seconds limit) {
        if (!child_) return std::nullopt;
        return child_->first_line(zinth_commons::process::Clock::now() + limit);
    }

    // Reads both outputs to their end and reaps the child; kills it when `limit` passes first.
    RunResult finish(std::chrono::seconds limit) {
        RunResult result;
        if (!child_) return result;
        auto finished = child_->finish(zinth_commons::process::Clock::now() + limit);
        result.out = std::move(finished.out);
        result.err = std::move(finished.err);
        result.status = finished.status;
        result.signal = finished.signal;
        return result;
    }

  private:
    std::optional<zinth_commons::process::Child> child_;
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
    // P-256 keys: made in a moment, where RSA keys take the most of this function's time.
    std::vector<std::vector<std::string>> steps{
        {"openssl",
         "req",
         "-x509",
         "-newkey",
         "ec",
         "-pkeyopt",
         "ec_paramgen_curve:P-256",
         "-nodes",
         "-keyout",
         d + "/ca.key",
         "-out",
         d + "/ca.pem",
         "-days",
         "2",
         "-subj",
         "/CN=zinth test CA",
         "-addext",
         "basicConstraints=critical,CA:TRUE",
         "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
         d + "/ca.key", "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile",
         d + "/san.ext"},
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
         "-nodes", "-keyout", d + "/self.key", "-out", d + "/self.pem", "-days", "2", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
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
