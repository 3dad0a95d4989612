#include "standin/server.hpp"

#include <strings.h>

#include <charconv>
#include <condition_variable>
#include <iostream>

#include "codec/json.hpp"

namespace standin {
namespace {

std::string log_json(const std::vector<LoggedRequest>& log) {
    std::string json = "[";
    for (const LoggedRequest& r : log) {
        // A length above 1 means an entry already follows the opening bracket, so an empty log
        // stays "[]".
        if (json.size() > 1) json += ',';
        json += "{\"method\":";
        codec::append_quoted(json, r.method);
        json += ",\"target\":";
        codec::append_quoted(json, r.target);
        json += ",\"headers\":[";
        for (size_t i = 0; i < r.headers.size(); ++i) {
            json += i == 0 ? "[" : ",[";
            codec::append_quoted(json, r.headers[i].first);
            json += ',';
            codec::append_quoted(json, r.headers[i].second);
            json += ']';
        }
        json += "],\"body\":";
        codec::append_quoted(json, r.body);
        json += '}';
    }
    return json + "]";
}

LoggedRequest logged(const httplib::Request& req) {
    // Positional initialisation: the values must follow the member order of LoggedRequest.
    LoggedRequest entry{req.method, req.target, {}, req.body, req.remote_port};
    for (const auto& [name, value] : req.headers) {
        // cpp-httplib adds these itself; they did not come over the wire.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        entry.headers.emplace_back(name, value);
    }
    return entry;
}

}  // namespace

std::string LoggedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0)
            return value;
    return {};
}

std::string LoggedRequest::path() const {
    // Without a '?', find() gives npos and substr() returns the whole target.
    return target.substr(0, target.find('?'));
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && plus_is_space) {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                   hex(text[i + 2]) >= 0) {
            // "%4a" gives 4 * 16 + 10 = 74, the letter 'J'. The bounds check before it lets a "%"
            // or "%4" at the end of the text through unchanged.
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string quote(std::string_view text) {
    std::string out;
    codec::append_quoted(out, text);
    return out;
}

bool parse_u64(const std::string& text, uint64_t& out) {
    // Empty text, a sign or a number too large for 64 bits sets ec; the end check rejects trailing
    // characters. Use `out` only after true: "12x" returns false but leaves 12 in it.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_bool(const std::string& text, bool& out) {
    if (text == "true" || text == "1" || text.empty()) return out = true, true;
    if (text == "false" || text == "0") return out = false, true;
    return false;
}

std::string form_decode(std::string_view text) {
    return percent_decode(text, true);
}

std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // The last pair ends at body.size(), so start becomes size + 1 and the loop stops: "a=1&b=2"
    // (7 characters) moves start from 0 to 4 to 8.
    while (!body.empty() && start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        // Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its value.
        // The first '=' divides the pair ("a=b=c" gives "b=c"), and a piece without '=' is
        // dropped.
        if (size_t eq = pair.find('='); eq != std::string_view::npos)
            fields.emplace_back(form_decode(pair.substr(0, eq)), form_decode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return fields;
}

Server::Server(std::optional<Tls> tls) {
    if (tls) {
        server_ =
            std::make_unique<httplib::SSLServer>(tls->cert_file.c_str(), tls->key_file.c_str());
        https_ = true;
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->Get("/control/log", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        res.set_content(log_json(log_), "application/json");
    });
    server_->Post("/control/reset", [this](const httplib::Request&, httplib::Response& res) {
        clear_log();
        res.set_content("{}", "application/json");
    });
    server_->Post("/control", [this](const httplib::Request& req, httplib::Response& res) {
        // The lock is not held here because set_switch() takes it for each field. Fields apply in
        // body order, and those before a rejected one stay set.
        for (const auto& [name, value] : form_fields(req.body)) {
            if (!set_switch(name, value)) {
                res.status = 400;
                std::string json = "{\"error\":";
                codec::append_quoted(json, "unknown option " + name);
                return res.set_content(json + "}", "application/json");
            }
        }
        res.set_content("{}", "application/json");
    });
}

Server::~Server() {
    stop();
}

// Locks twice: once to log and compute the delay, then again to wait and run the handler. Other
// requests can get in between, so handlers may run in a different order than the log shows. A
// handler must not call set_switch(), log(), clear_log() or stop(), which would lock the same
// non-recursive mutex again.
httplib::Server::Handler Server::wrap(Handler handler) {
    return
        [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            std::chrono::milliseconds delay{0};
            {
                std::lock_guard lock(mutex_);
                if (!req.path.starts_with("/control")) log_.push_back(logged(req));
                if (delay_) delay = delay_(req);
            }
            // wait_for() gives up the lock while it sleeps, so a delayed answer does not hold up
            // other requests, and has it again when the handler runs.
            std::unique_lock lock(mutex_);
            // stop() cuts a delay short: nobody waits on the answer any more.
            if (delay.count() > 0) stopped_.wait_for(lock, delay, [this] { return stopping_; });
            handler(req, res);
        };
}

void Server::get(const std::string& pattern, Handler handler) {
    server_->Get(pattern, wrap(std::move(handler)));
}
void Server::post(const std::string& pattern, Handler handler) {
    server_->Post(pattern, wrap(std::move(handler)));
}
void Server::put(const std::string& pattern, Handler handler) {
    server_->Put(pattern, wrap(std::move(handler)));
}
void Server::patch(const std::string& pattern, Handler handler) {
    server_->Patch(pattern, wrap(std::move(handler)));
}
void Server::del(const std::string& pattern, Handler handler) {
    server_->Delete(pattern, wrap(std::move(handler)));
}

void Server::on_switch(SwitchSetter setter) {
    std::lock_guard lock(mutex_);
    setter_ = std::move(setter);
}

void Server::delay_by(DelayRule rule) {
    std::lock_guard lock(mutex_);
    delay_ = std::move(rule);
}

bool Server::set_switch(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    // With no setter registered, every switch counts as unknown.
    return setter_ && setter_(name, value);
}

bool Server::bind() {
    {
        std::lock_guard lock(mutex_);
        // stop() leaves this flag set, and while it is set delays end at once.
        stopping_ = false;
    }
    runner_ = std::make_unique<ServerThread>(*server_);
    port_ = runner_->port();
    return port_ > 0;
}

void Server::serve() {
    if (runner_) runner_->serve();
}

void Server::start() {
    if (runner_) runner_->start();
}

void Server::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a handler between testing the flag and falling asleep cannot
        // miss the wake-up. This precedes runner_->stop(), which joins the background thread and
        // would otherwise sit through the remaining delays.
        stopping_ = true;
    }
    stopped_.notify_all();
    if (runner_) runner_->stop();
}

std::string Server::base_url() const {
    // The port is 0 until bind() succeeds, so the address is usable only after that.
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<LoggedRequest> Server::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void Server::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::expected<CommandLine, std::string> parse_command_line(int argc, char** argv) {
    CommandLine parsed;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!arg.starts_with("--")) return std::unexpected("unexpected argument " + arg);
        std::string name = arg.substr(2), value;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            // Shortened only after the value has been copied out of the same string.
            name.resize(eq);
        } else if (name == "https" && i + 2 < argc) {
            // Takes the next two arguments whatever they look like. With fewer than two left,
            // "--https" is handled as an ordinary switch.
            parsed.tls = Tls{argv[i + 1], argv[i + 2]};
            i += 2;
            continue;
        } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
            // An argument starting with "--" is never taken as a value here: "--a --b 2" yields a
            // = "" and b = "2". Such a value needs the "--name=value" form.
            value = argv[++i];
        }
        parsed.switches.emplace_back(std::move(name), std::move(value));
    }
    return parsed;
}

int run_program(const char* program, Server& server, const CommandLine& command_line,
                const std::function<std::string()>& url) {
    // Switches are applied before binding, so the first request already meets the chosen
    // behaviour.
    for (const auto& [name, value] : command_line.switches) {
        if (!server.set_switch(name, value)) {
            std::cerr << program << ": bad option --" << name << "\n";
            return 2;
        }
    }
    if (!server.bind()) {
        std::cerr << program << ": cannot listen on 127.0.0.1 (certificate or key unreadable?)\n";
        return 1;
    }
    // url() is called after bind() because the port is unknown earlier. std::endl flushes, so a
    // process reading the pipe gets the line before serve() blocks; connections made meanwhile
    // queue on the bound socket.
    std::cout << url() << std::endl;
    server.serve();
    return 0;
}

}  // namespace standin
