// A stand-in OpenID Connect issuer for tests and demos: discovery, device authorization, a
// token endpoint for the device-code, refresh-token and client-credentials grants, and a
// verification page that approves (or denies) a user code when visited. Tokens are unsigned
// JWTs ("alg": "none" and a dummy signature) carrying sub, iss, exp, organization and roles.
//
// Built on the stand-in base (standin/server.hpp): behaviour switches are the named options
// below, settable on the command line ("--name value") or while running with POST /control;
// GET /control/log returns every request received so far. GET /control/state returns the
// last user code issued.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "oidc_issuer/jwt.hpp"
#include "standin/server.hpp"

namespace oidc_issuer {

struct Options {
    std::string realm = "/realms/test";
    std::string client_id = "zinthctl";
    std::string client_secret = "machine-secret";  // expected by the client-credentials grant
    std::string subject = "alice";
    std::string organizations = "acme";     // comma-separated
    std::string roles = "admin,viewer";     // comma-separated
    uint64_t interval = 0;                  // "interval" of the device authorization answer
    std::string device_expires_in = "600";  // "expires_in" of that answer; "none" leaves it out
    std::string token_expires_in = "3600";  // "expires_in" of token answers; "none" leaves it out
    bool rotate_refresh_token = true;       // a refresh answer carries a new refresh token
    // A rotated-away refresh token presented again revokes its whole grant (every refresh
    // token issued from the same sign-in), as issuers with reuse detection do.
    bool reuse_detection = false;
    bool opaque_access_token = false;  // access tokens that are not JWTs
    uint64_t pending = 0;    // answer the first N device-code polls with authorization_pending
    uint64_t slow_down = 0;  // then the next N with slow_down
    std::string poll_error;  // then always this error code (e.g. access_denied)
    std::string poll_error_description;  // also the description of a rejected refresh
    std::string token_status = "200";    // status of successful token answers
    bool auto_approve = false;           // approve device codes without a visit
    std::string break_endpoint;          // discovery | device | token: answer with a non-JSON body
    std::string redirect_endpoint;       // device | token: answer 307 to another origin
    std::string discovery_omit;          // device_authorization_endpoint | token_endpoint
    uint64_t delay_ms = 0;               // wait before answering the token endpoint
    bool reject_refresh = false;         // refresh grants fail with invalid_grant
    // Hostile answers.
    std::string user_code;           // the user code handed out; random when empty
    std::string verification_uri;    // the verification address handed out; own page when empty
    std::string endpoint_base;       // "scheme://host:port" of the discovered endpoints
    std::string discovery_redirect;  // discovery answers 302 to this URL
    uint64_t pad_bytes = 0;          // discovery and token answers padded by this many bytes
    std::string token_newline;       // access | refresh: that token of token answers holds a
                                     // line feed
    std::string device_error;        // device authorization answers 400 with this error code
    // plain | escaped: error descriptions of the token endpoint end with what the request
    // sent (its form values, decoded, and its Basic credentials), as received or with every
    // ASCII character a \u escape in the description's text.
    std::string echo;

    // Sets one option by its command-line name without "--" (e.g. "slow-down"); false for
    // an unknown name or a bad number.
    bool set(const std::string& name, const std::string& value);
};

class Issuer {
  public:
    explicit Issuer(Options options, std::optional<standin::Tls> tls = std::nullopt);
    ~Issuer();
    Issuer(const Issuer&) = delete;
    Issuer& operator=(const Issuer&) = delete;

    // Binds 127.0.0.1 on a free port; false when that fails (e.g. an unreadable certificate).
    bool bind();
    // Serves until stop(); blocks.
    void serve();
    // Serves on a background thread.
    void start();
    void stop();

    int port() const;
    // The stand-in server underneath (request log, switches, running as a program).
    standin::Server& server();
    // "<scheme>://127.0.0.1:<port><realm>"
    std::string issuer_url() const;

    std::vector<standin::LoggedRequest> log() const;
    std::string last_user_code() const;
    // Sets an option by its command-line name; false for an unknown name or a bad value.
    bool set_option(const std::string& name, const std::string& value);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace oidc_issuer
