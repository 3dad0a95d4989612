// The base every stand-in server is built on: a cpp-httplib server on 127.0.0.1, on a port
// chosen when it binds, serving on a thread of its own; a log of every request it received;
// and control switches, set by the server's own command line or while it runs.
//
// A concrete server (the OIDC issuer, the engine) registers its routes with get()/post()/...
// and its switches with on_switch(). Route handlers run one at a time under the server's
// lock, after their request is logged, so a server's state needs no locking of its own.
//
// Control routes every stand-in answers:
//   GET  /control/log    the request log as a JSON list of
//                        {"method", "target", "headers": [[name, value], ...], "body"}
//   POST /control        form fields name=value, each set as a switch; 400 naming the first
//                        unknown switch or bad value
//   POST /control/reset  empties the request log
// Requests to /control... are not logged.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/server_thread.hpp"

namespace standin {

// One received request, as it came: the raw request target (path and query, not decoded),
// the headers in arrival order, the raw body.
struct LoggedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The client's port: the same for every request of one connection (not in the JSON log).
    int remote_port = 0;

    // The first header of that name (compared without case), or empty.
    std::string header(std::string_view name) const;
    // The target without its query.
    std::string path() const;
};

// A certificate and key in PEM files: the server speaks HTTPS.
struct Tls {
    std::string cert_file;
    std::string key_file;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Sets one switch by name; false for an unknown name or a bad value. Runs under the lock.
using SwitchSetter = std::function<bool(const std::string& name, const std::string& value)>;
// How long to wait before answering a request (outside the lock). Runs under the lock.
using DelayRule = std::function<std::chrono::milliseconds(const httplib::Request&)>;

class Server {
  public:
    explicit Server(std::optional<Tls> tls = std::nullopt);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void put(const std::string& pattern, Handler handler);
    void patch(const std::string& pattern, Handler handler);
    void del(const std::string& pattern, Handler handler);

    void on_switch(SwitchSetter setter);
    void delay_by(DelayRule rule);
    // Sets a switch from outside a handler (takes the lock).
    bool set_switch(const std::string& name, const std::string& value);

    // Binds 127.0.0.1 on a free port; false when that fails (e.g. an unreadable
    // certificate). Connections queue from here on until the server serves.
    bool bind();
    // Serves on the calling thread until stop().
    void serve();
    // Serves on a background thread; returns once the loop runs.
    void start();
    // Stops serving; answers still waiting out a delay are sent at once.
    void stop();

    int port() const { return port_; }
    bool https() const { return https_; }
    // "<scheme>://127.0.0.1:<port>"
    std::string base_url() const;

    std::vector<LoggedRequest> log() const;
    void clear_log();

    // The lock handlers run under, for a server's own accessors used from outside.
    std::mutex& mutex() const { return mutex_; }

  private:
    httplib::Server::Handler wrap(Handler handler);

    std::unique_ptr<httplib::Server> server_;
    bool https_ = false;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;  // wakes delayed answers once stopping_ is set
    bool stopping_ = false;
    std::vector<LoggedRequest> log_;
    SwitchSetter setter_;
    DelayRule delay_;
    std::unique_ptr<ServerThread> runner_;
};

// Decodes "%XX" (and "+" as a space where `plus_is_space`); a "%" not followed by two hex
// digits stays as it is.
std::string percent_decode(std::string_view text, bool plus_is_space);
// Decodes "+" and "%XX" of form encoding.
std::string form_decode(std::string_view text);
// `text` as a JSON string literal.
std::string quote(std::string_view text);
// A switch's value as a number: decimal digits only.
bool parse_u64(const std::string& text, uint64_t& out);
// A switch's value as a flag: "true", "1" or "" (the switch alone) for true; "false" or "0".
bool parse_bool(const std::string& text, bool& out);

// Form fields of an application/x-www-form-urlencoded body, decoded, in body order.
std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body);

// A stand-in's command line: "[--https CERT KEY] [--name value | --name=value | --name]...",
// where every --name other than --https sets a switch ("--name" alone sets it to "").
struct CommandLine {
    std::optional<Tls> tls;
    std::vector<std::pair<std::string, std::string>> switches;
};
// The parsed command line, or the message for the first argument that is not an option.
std::expected<CommandLine, std::string> parse_command_line(int argc, char** argv);

// Runs a stand-in as a program: applies the command line's switches, binds, prints
// `url_of(server)` as the first line on standard output, then serves until killed. Returns
// the exit status (2 for a bad switch, 1 when binding fails). `program` names it in errors.
int run_program(const char* program, Server& server, const CommandLine& command_line,
                const std::function<std::string()>& url);

}  // namespace standin
