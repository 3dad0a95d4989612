// A stand-in Zinth Engine for tests and demos: the administration API over an in-memory
// store (tenants; data sources, data views and outputs per tenant, each with its change
// history and rollback) and the single-calculation endpoint, on 127.0.0.1.
//
// Requests need "Authorization: Bearer <token>" with an unsigned test JWT of the stand-in
// issuer (header "alg":"none", a payload object with "sub"); anything else is refused with
// 401. "createdBy", "updatedBy" and "changedBy" are the token's subject. Times come from a
// deterministic clock: 2024-01-01T00:00:00Z, one second later at every change.
//
// Built on the stand-in base (standin/server.hpp): the request log (raw target, headers,
// body) is GET /control/log or log(); the switches below are set on the command line
// ("--name value") or while running with POST /control:
//   status            answer every API request with this status instead (0: off)
//   body              ... with this raw body (unset: an error body {"error": {...}})
//   content-type      ... with this content type (default application/json)
//   only              ... only for request targets starting with this text
//   method            ... only for requests of this method
//   once              the forced answer serves one request, then the switches reset
//   echo              ... with the request's body: "raw" as the whole answer, "message" as
//                     the message of an error body
//   location          ... with this Location header (a redirect with a 3xx status)
//   truncate          answers announce a body and close the connection without sending it
//   delay-ms          wait this long before answering each API request
//   timestamp         write every time as this raw text (to try other RFC 3339 forms)
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/server.hpp"

namespace engine {

struct Options {
    int status = 0;
    std::optional<std::string> body;
    std::string content_type = "application/json";
    std::string only;
    std::string method;
    bool once = false;
    std::string echo;
    std::string location;
    bool truncate = false;
    uint64_t delay_ms = 0;
    std::optional<std::string> timestamp;

    // Sets one switch by its command-line name without "--"; false for an unknown name or
    // a bad value.
    bool set(const std::string& name, const std::string& value);
};

// The answer of the store to one API request.
struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string location = {};  // a Location header, when not empty
};

class Engine {
  public:
    explicit Engine(Options options = {}, std::optional<standin::Tls> tls = std::nullopt);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool bind();
    void start();
    void stop();

    standin::Server& server();
    // "<scheme>://127.0.0.1:<port>", the server URL a client is given.
    std::string base_url() const;
    std::vector<standin::LoggedRequest> log() const;
    void clear_log();
    bool set_option(const std::string& name, const std::string& value);

    // Applies one administration request to the store as `user`, without the network,
    // the log or the switches: for filling the store before a test. `path` is below
    // /api/v1/admin, segments percent-encoded as a client sends them.
    Answer seed(std::string_view method, std::string_view path, std::string_view body,
                std::string_view user = "seed");

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// An unsigned test token for `subject`, as the stand-in issuer makes them.
std::string test_token(std::string_view subject = "alice");

}  // namespace engine
