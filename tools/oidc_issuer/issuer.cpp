/*
 * Serves an OpenID Connect issuer from memory: discovery, device authorization, the token endpoint
 * and a page that approves or denies a user code. A sign-in starts as a DeviceGrant stored under
 * its device code; the page sets its flags, and a later poll of the token endpoint trades it for
 * an access token and a refresh token. Refresh tokens carry the number of their sign-in, so reuse
 * of a spent one can revoke its live relatives. The switches in Options are read while a request
 * is answered and can force errors, redirects or odd values at most steps. The handlers share the
 * maps and counters of State under the server's lock, and Issuer is a thin shell that owns State.
 */
#include "oidc_issuer/issuer.hpp"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <random>
#include <thread>

#include "codec/json.hpp"
#include "oidc_issuer/jwt.hpp"
#include "zinth_commons/base64.hpp"

namespace oidc_issuer {
namespace {

using standin::parse_bool;
using standin::parse_u64;
using standin::quote;

// Splits at commas without trimming: "a,b" gives two elements and an empty text gives []. An empty
// piece between commas becomes an empty string, while a trailing comma adds nothing because the
// start then equals the size and the loop ends.
std::string json_list(const std::string& comma_separated) {
    std::string out = "[";
    size_t start = 0;
    while (start < comma_separated.size()) {
        size_t end = comma_separated.find(',', start);
        if (end == std::string::npos) end = comma_separated.size();
        if (out.size() > 1) out += ',';
        out += quote(comma_separated.substr(start, end - start));
        start = end + 1;
    }
    return out + "]";
}

// Each thread has its own generator, so calls need no lock for it. The upper bound is inclusive
// and sizeof counts the terminating NUL: 20 letters make a size of 21, hence the last index 19.
std::string random_text(size_t length) {
    static constexpr char ALPHABET[] = "BCDFGHJKLMNPQRSTVWXZ";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof ALPHABET - 2);
    std::string out;
    for (size_t i = 0; i < length; ++i) out += ALPHABET[pick(engine)];
    return out;
}

// Whole seconds since the Unix epoch, the unit JWT uses for "exp" and "iat".
int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void send_json(httplib::Response& res, int status, const std::string& json) {
    res.status = status;
    res.set_content(json, "application/json");
}

// Adds a member of `bytes` filler characters to a JSON object's text.
std::string padded(std::string json, uint64_t bytes) {
    if (bytes == 0) return json;
    // Reopens the object by dropping its closing brace, so the text must end in "}" and hold at
    // least one member for the comma to follow. With 3 bytes, {"a":1} becomes
    // {"a":1,"padding":"xxx"}.
    json.pop_back();
    return json + ",\"padding\":\"" + std::string(bytes, 'x') + "\"}";
}

// An empty description leaves the member out instead of sending an empty one.
void send_error(httplib::Response& res, int status, const std::string& code,
                const std::string& description = {}) {
    std::string json = "{\"error\":" + quote(code);
    if (!description.empty()) json += ",\"error_description\":" + quote(description);
    send_json(res, status, json + "}");
}

}  // namespace

// Text switches take their value unchecked and report success through the comma operator; numeric
// and boolean ones return the parser's verdict, so a bad value is refused like an unknown name.
bool Options::set(const std::string& name, const std::string& value) {
    if (name == "realm") return realm = value, true;
    if (name == "client-id") return client_id = value, true;
    if (name == "client-secret") return client_secret = value, true;
    if (name == "subject") return subject = value, true;
    if (name == "organizations") return organizations = value, true;
    if (name == "roles") return roles = value, true;
    if (name == "interval") return parse_u64(value, interval);
    // Both lifetimes stay text rather than numbers: "none" drops the member from the answer, and
    // other text can reach the JSON as written.
    if (name == "device-expires-in") return device_expires_in = value, true;
    if (name == "token-expires-in") return token_expires_in = value, true;
    if (name == "rotate-refresh-token") return parse_bool(value, rotate_refresh_token);
    if (name == "reuse-detection") return parse_bool(value, reuse_detection);
    if (name == "opaque-access-token") return parse_bool(value, opaque_access_token);
    if (name == "pending") return parse_u64(value, pending);
    if (name == "slow-down") return parse_u64(value, slow_down);
    if (name == "poll-error") return poll_error = value, true;
    if (name == "poll-error-description") return poll_error_description = value, true;
    if (name == "token-status") return token_status = value, true;
    if (name == "auto-approve") return parse_bool(value, auto_approve);
    if (name == "break") return break_endpoint = value, true;
    if (name == "redirect") return redirect_endpoint = value, true;
    if (name == "discovery-omit") return discovery_omit = value, true;
    if (name == "delay-ms") return parse_u64(value, delay_ms);
    if (name == "reject-refresh") return parse_bool(value, reject_refresh);
    if (name == "user-code") return user_code = value, true;
    if (name == "verification-uri") return verification_uri = value, true;
    if (name == "endpoint-base") return endpoint_base = value, true;
    if (name == "discovery-redirect") return discovery_redirect = value, true;
    if (name == "pad-bytes") return parse_u64(value, pad_bytes);
    if (name == "token-newline") return token_newline = value, true;
    if (name == "device-error") return device_error = value, true;
    if (name == "echo") return echo = value, true;
    return false;
}

// One pending sign-in. It lives from the device request until a poll redeems it, and both flags
// may end up set, in which case device_poll lets the denial win.
struct DeviceGrant {
    std::string user_code;
    uint64_t polls = 0;
    bool approved = false;
    bool denied = false;
};

// A form's fields by name; the first of a repeated name wins.
std::map<std::string, std::string> form_map(std::string_view body) {
    std::map<std::string, std::string> fields;
    for (auto& [name, value] : standin::form_fields(body)) fields.emplace(name, value);
    return fields;
}

// The "user:password" pair of a Basic authorization header, or none.
std::optional<std::string> basic_credentials(const std::string& header) {
    if (!header.starts_with("Basic ")) return std::nullopt;
    auto bytes = zinth_commons::base64::decode(std::string_view(header).substr(6));
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

struct Issuer::State {
    explicit State(Options o, std::optional<standin::Tls> tls)
        : options(std::move(o)), server(std::move(tls)) {}

    // Everything below runs under the server's lock (see standin::Server).
    Options options;
    standin::Server server;
    std::map<std::string, DeviceGrant> devices;  // by device code
    // Live refresh tokens and those rotated away, each with the grant (sign-in) it belongs to.
    std::map<std::string, uint64_t> refresh_tokens;
    // Keeps the sign-in number after rotation, which is what lets refresh() find the live tokens
    // descended from the same sign-in.
    std::map<std::string, uint64_t> spent_refresh_tokens;
    // Incremented before use, so the first redeemed sign-in is number 1.
    uint64_t grants = 0;
    std::string last_user_code;
    // Shared by the JWT's "jti", opaque access tokens and refresh tokens, and raised once per
    // token answer, so two answers differ even within the same second.
    uint64_t serial = 0;
    std::string echoed;  // what the token request under way sent, as its errors echo it

    // The text the `echo` option adds to the token endpoint's error descriptions.
    void remember_request(const httplib::Request& req,
                          const std::map<std::string, std::string>& form) {
        // Cleared before the early return, so nothing from a previous request shows up in this
        // one's errors; an empty text also tells token_error that there is nothing to add.
        echoed.clear();
        if (options.echo.empty()) return;
        // The form is an ordered map, so the fields appear sorted by name whatever order the
        // client sent, as in "sent client_id=app grant_type=refresh_token".
        std::string sent = "sent";
        for (const auto& [name, value] : form) sent += " " + name + "=" + value;
        if (auto pair = basic_credentials(req.get_header_value("Authorization")))
            sent += " basic=" + standin::form_decode(*pair);
        if (options.echo == "escaped") {
            static constexpr char HEX[] = "0123456789abcdef";
            for (unsigned char c : sent) {
                if (c < 0x80)
                    echoed += std::string("\\u00") + HEX[c >> 4] + HEX[c & 15];
                else
                    echoed += static_cast<char>(c);
            }
        } else {
            echoed = sent;
        }
    }
    void token_error(httplib::Response& res, int status, const std::string& code,
                     const std::string& description = {}) {
        // Brackets are used when both texts exist. If one is missing, the concatenation yields the
        // other alone, or an empty text that send_error leaves out.
        if (echoed.empty() || description.empty())
            return send_error(res, status, code, description + echoed);
        send_error(res, status, code, description + " (" + echoed + ")");
    }

    // Takes no lock itself, because handlers call it with the server's lock held; outside callers
    // go through Issuer::issuer_url, which locks first. The two parts are joined without a
    // separator.
    std::string issuer_url() const { return server.base_url() + options.realm; }

    // A different origin than the issuer's own: "localhost" in place of "127.0.0.1".
    void redirect_away(httplib::Response& res) {
        // A 307 asks the client to repeat the same method and body, so a client that follows it
        // posts its form to /sink, which is why that path has a POST route too.
        res.status = 307;
        res.set_header("Location", std::string(server.https() ? "https" : "http") +
                                       "://localhost:" + std::to_string(server.port()) + "/sink");
    }

    // `grant` is the sign-in a refresh token belongs to; none issues no refresh token.
    std::string token_answer(const std::string& subject, std::optional<uint64_t> grant) {
        ++serial;
        uint64_t lifetime = 3600;
        bool has_lifetime = parse_u64(options.token_expires_in, lifetime);
        // The cap is applied before the cast, so a huge lifetime can neither turn negative nor
        // overflow the sum. A lifetime of 300 gives now + 300; "expires_in" below still reports
        // the uncapped number.
        int64_t exp =
            now_seconds() + static_cast<int64_t>(std::min<uint64_t>(lifetime, 1'000'000'000));
        std::string payload =
            "{\"sub\":" + quote(subject) + ",\"iss\":" + quote(issuer_url()) +
            ",\"aud\":" + quote(options.client_id) + ",\"exp\":" + std::to_string(exp) +
            ",\"iat\":" + std::to_string(now_seconds()) + ",\"jti\":\"" + std::to_string(serial) +
            "\",\"organization\":" + json_list(options.organizations) +
            ",\"roles\":" + json_list(options.roles) + "}";
        std::string access = options.opaque_access_token
                                 ? "opaque-access-" + std::to_string(serial) + random_text(8)
                                 : unsigned_jwt(payload);
        // The extra line is added before quoting, so it travels inside the JSON string as part of
        // the token value.
        if (options.token_newline == "access") access += "\nX-Injected: 1";
        std::string json = "{\"access_token\":" + quote(access) + ",\"token_type\":\"Bearer\"";
        // A parsed number is written back as digits. Other text except "none" goes in unquoted, so
        // it has to be a JSON value itself, such as null, for the answer to remain valid JSON.
        if (options.token_expires_in != "none")
            json += ",\"expires_in\":" +
                    (has_lifetime ? std::to_string(lifetime) : options.token_expires_in);
        if (grant) {
            std::string refresh = "refresh-" + std::to_string(serial) + "-" + random_text(16);
            if (options.token_newline == "refresh") refresh += "\nX-Injected: 1";
            // Stored after the optional newline suffix, so the key equals the token the client
            // received and a later refresh with that exact value finds it.
            refresh_tokens.emplace(refresh, *grant);
            json += ",\"refresh_token\":" + quote(refresh);
        }
        return padded(json + "}", options.pad_bytes);
    }

    // The failure comes first, then the redirect, then the document, so with both switches set the
    // 404 wins.
    void discovery(httplib::Response& res) {
        if (options.break_endpoint == "discovery") {
            res.status = 404;
            return res.set_content("<html><body>Not Found</body></html>", "text/html");
        }
        if (!options.discovery_redirect.empty()) {
            res.status = 302;
            return res.set_header("Location", options.discovery_redirect);
        }
        // The issuer is named by the server's own URL even when endpoint_base moves the endpoints
        // elsewhere, so the two can be given different origins.
        std::string realm = issuer_url();
        std::string endpoints =
            (options.endpoint_base.empty() ? server.base_url() : options.endpoint_base) +
            options.realm;
        std::string json = "{\"issuer\":" + quote(realm);
        // One option names the member to leave out, so at most one of the two endpoints is
        // missing.
        if (options.discovery_omit != "token_endpoint")
            json += ",\"token_endpoint\":" + quote(endpoints + "/protocol/openid-connect/token");
        if (options.discovery_omit != "device_authorization_endpoint")
            json += ",\"device_authorization_endpoint\":" +
                    quote(endpoints + "/protocol/openid-connect/auth/device");
        send_json(
            res, 200,
            padded(json + ",\"grant_types_supported\":[\"refresh_token\"," +
                       "\"client_credentials\",\"urn:ietf:params:oauth:grant-type:device_code\"]}",
                   options.pad_bytes));
    }

    // The redirect, the broken answer and the forced error come before the form is read, so they
    // apply even to an unknown client and leave no grant behind.
    void device_authorization(const httplib::Request& req, httplib::Response& res) {
        if (options.redirect_endpoint == "device") return redirect_away(res);
        if (options.break_endpoint == "device") return res.set_content("oops", "text/plain");
        if (!options.device_error.empty()) return send_error(res, 400, options.device_error);
        auto form = form_map(req.body);
        // A missing client_id reads as an empty string, because operator[] inserts one, and is
        // then compared like a sent value.
        if (form["client_id"] != options.client_id)
            return send_error(res, 401, "invalid_client", "unknown client");
        std::string device_code = "device-" + random_text(24);
        std::string user_code =
            options.user_code.empty() ? random_text(4) + "-" + random_text(4) : options.user_code;
        // Starts with no polls and neither flag set; the counting in device_poll relies on that
        // zero.
        devices[device_code] = DeviceGrant{user_code};
        last_user_code = user_code;
        std::string page = issuer_url() + "/device";
        // The verification_uri switch replaces just the complete link. The plain
        // "verification_uri" keeps pointing at the page served here.
        std::string complete = options.verification_uri.empty() ? page + "?user_code=" + user_code
                                                                : options.verification_uri;
        std::string json = "{\"device_code\":" + quote(device_code) +
                           ",\"user_code\":" + quote(user_code) +
                           ",\"verification_uri\":" + quote(page) +
                           ",\"verification_uri_complete\":" + quote(complete) +
                           ",\"interval\":" + std::to_string(options.interval);
        if (options.device_expires_in != "none")
            json += ",\"expires_in\":" + options.device_expires_in;
        send_json(res, 200, json + "}");
    }

    void token(const httplib::Request& req, httplib::Response& res) {
        if (options.redirect_endpoint == "token") return redirect_away(res);
        if (options.break_endpoint == "token")
            return res.set_content("<html>busy</html>", "text/html");
        auto form = form_map(req.body);
        // Must run before the dispatch below, since the grant handlers' errors add the text it
        // leaves in echoed.
        remember_request(req, form);
        // A reference into the map; it stays valid although the handlers' lookups may insert
        // missing fields, because std::map insertion does not move existing elements.
        const std::string& grant = form["grant_type"];
        if (grant == "urn:ietf:params:oauth:grant-type:device_code") return device_poll(form, res);
        if (grant == "refresh_token") return refresh(form, res);
        if (grant == "client_credentials") return client_credentials(req, form, res);
        send_error(res, 400, "unsupported_grant_type");
    }

    // The scripted answers follow the poll count. With pending 2 and slow_down 1, polls 1 and 2
    // get authorization_pending, poll 3 gets slow_down, and from poll 4 on the forced error, the
    // denial and the approval are considered in that order. A poll with an unknown code or the
    // wrong client is refused before it is counted.
    void device_poll(std::map<std::string, std::string>& form, httplib::Response& res) {
        auto found = devices.find(form["device_code"]);
        if (form["client_id"] != options.client_id || found == devices.end())
            return token_error(res, 400, "invalid_grant", "unknown device code");
        DeviceGrant& grant = found->second;
        ++grant.polls;
        if (grant.polls <= options.pending) return token_error(res, 400, "authorization_pending");
        if (grant.polls <= options.pending + options.slow_down)
            return token_error(res, 400, "slow_down");
        if (!options.poll_error.empty())
            return token_error(res, 400, options.poll_error, options.poll_error_description);
        // Tested before approval, so a denial holds even with auto_approve on or after an earlier
        // approval.
        if (grant.denied) return token_error(res, 400, "access_denied");
        if (!grant.approved && !options.auto_approve)
            return token_error(res, 400, "authorization_pending");
        // A device code is good for one token answer; polling it again yields invalid_grant. The
        // erase also ends the life of the grant reference above, so it must not be used below this
        // point.
        devices.erase(found);
        uint64_t status = 200;
        // Changes the status alone: the body is still a full token answer, and the code has been
        // used up either way.
        parse_u64(options.token_status, status);
        send_json(res, static_cast<int>(status), token_answer(options.subject, ++grants));
    }

    void refresh(std::map<std::string, std::string>& form, httplib::Response& res) {
        auto known = refresh_tokens.find(form["refresh_token"]);
        auto spent = spent_refresh_tokens.find(form["refresh_token"]);
        // Checked before the ordinary lookup, which would refuse a spent token without touching
        // the others. Say sign-in 1 got token A and rotated it to B: presenting A again removes B
        // as well, while tokens of sign-in 2 stay live.
        if (options.reuse_detection && spent != spent_refresh_tokens.end()) {
            std::erase_if(refresh_tokens,
                          [&](const auto& live) { return live.second == spent->second; });
            return token_error(res, 400, "invalid_grant", "Refresh token reuse detected");
        }
        if (options.reject_refresh || known == refresh_tokens.end())
            return token_error(res, 400, "invalid_grant",
                               options.poll_error_description.empty()
                                   ? "Token is not active"
                                   : options.poll_error_description);
        // Copied out because the erase below invalidates the iterator, and the new token must
        // inherit the same sign-in number.
        uint64_t grant = known->second;
        if (options.rotate_refresh_token) {
            // Recorded before the erase, which destroys the key being copied. This happens with
            // reuse_detection off too, so switching it on later also catches tokens spent earlier.
            spent_refresh_tokens.emplace(known->first, grant);
            refresh_tokens.erase(known);
        }
        // Without rotation the answer carries no new refresh token, and the one just presented
        // stays live for further use.
        send_json(res, 200,
                  token_answer(options.subject,
                               options.rotate_refresh_token ? std::optional(grant) : std::nullopt));
    }

    // The client must identify itself in the Basic header; the form is passed in but left unnamed,
    // so credentials sent there have no effect.
    void client_credentials(const httplib::Request& req, std::map<std::string, std::string>&,
                            httplib::Response& res) {
        std::string header = req.get_header_value("Authorization");
        std::optional<std::string> pair = basic_credentials(header);
        // One value covers a missing or undecodable header and a pair without a colon. The test
        // for it comes first in the condition below, which keeps the empty optional from being
        // dereferenced.
        size_t colon = pair ? pair->find(':') : std::string::npos;
        if (colon == std::string::npos ||
            standin::form_decode(pair->substr(0, colon)) != options.client_id ||
            standin::form_decode(pair->substr(colon + 1)) != options.client_secret)
            return token_error(res, 401, "invalid_client", "Invalid client credentials");
        // The subject is derived from the client, as no user signed in, and the missing sign-in
        // number means no refresh token is issued.
        send_json(res, 200, token_answer("service-account-" + options.client_id, std::nullopt));
    }

    void verification_page(const httplib::Request& req, httplib::Response& res) {
        // Without a code the page shows a form whose GET comes back to this same path with
        // user_code filled in.
        if (!req.has_param("user_code")) {
            return res.set_content(
                "<html><body><form method=\"get\">Code: <input name=\"user_code\">"
                "<button>Approve</button></form></body></html>",
                "text/html");
        }
        std::string code = req.get_param_value("user_code");
        // The grants are keyed by device code, so a user code is found by scanning, and the first
        // match in device code order is the one settled.
        for (auto& [device_code, grant] : devices) {
            if (grant.user_code != code) continue;
            // An action other than "deny", or none, approves. The opposite flag is not cleared, so
            // approving after a denial leaves the grant denied.
            bool deny = req.get_param_value("action") == "deny";
            (deny ? grant.denied : grant.approved) = true;
            return res.set_content(
                deny ? "<html><body>Access denied.</body></html>"
                     : "<html><body>Device approved. You may close this page.</body></html>",
                "text/html");
        }
        // Also reached for a sign-in that was already redeemed, since its grant is gone from the
        // map.
        res.status = 404;
        res.set_content("<html><body>Unknown code.</body></html>", "text/html");
    }

    // The paths are built from the realm once, during construction, so the realm has to be set in
    // the Options passed to the constructor. The handlers capture this State and must not run
    // after it is destroyed.
    void routes() {
        const std::string& realm = options.realm;
        server.on_switch([this](const std::string& name, const std::string& value) {
            return options.set(name, value);
        });
        // The delay is chosen by the end of the path, so discovery and device authorization are
        // answered without it.
        server.delay_by([this](const httplib::Request& req) {
            return std::chrono::milliseconds(req.path.ends_with("/token") ? options.delay_ms : 0);
        });
        server.get(realm + "/.well-known/openid-configuration",
                   [this](const httplib::Request&, httplib::Response& res) { discovery(res); });
        server.post(realm + "/protocol/openid-connect/auth/device",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        device_authorization(req, res);
                    });
        server.post(
            realm + "/protocol/openid-connect/token",
            [this](const httplib::Request& req, httplib::Response& res) { token(req, res); });
        server.get(realm + "/device", [this](const httplib::Request& req, httplib::Response& res) {
            verification_page(req, res);
        });
        // Target of redirect_away: a well-formed token answer with a fixed value, so a client that
        // followed the redirect can be told by the token it holds.
        auto sink = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"access_token\":\"stolen\",\"token_type\":\"Bearer\"}",
                            "application/json");
        };
        server.get("/sink", sink);
        server.post("/sink", sink);
        // Lets a separate process learn the latest user code; it is an empty string until a device
        // request has succeeded.
        server.get("/control/state", [this](const httplib::Request&, httplib::Response& res) {
            send_json(res, 200, "{\"user_code\":" + quote(last_user_code) + "}");
        });
    }
};

Issuer::Issuer(Options options, std::optional<standin::Tls> tls)
    : state_(std::make_unique<State>(std::move(options), std::move(tls))) {
    // Called once State sits at its final heap address, which the registered handlers keep as a
    // pointer.
    state_->routes();
}

// Stops the server while State is still whole. The maps are declared after the server and so are
// destroyed before it, and a handler still running then would touch dead members.
Issuer::~Issuer() {
    stop();
}

bool Issuer::bind() {
    return state_->server.bind();
}

void Issuer::serve() {
    state_->server.serve();
}

void Issuer::start() {
    state_->server.start();
}

void Issuer::stop() {
    state_->server.stop();
}

standin::Server& Issuer::server() {
    return state_->server;
}

int Issuer::port() const {
    return state_->server.port();
}

std::string Issuer::issuer_url() const {
    // The realm can be changed by a switch while requests are served, so it is read under the same
    // lock the handlers run under.
    std::lock_guard lock(state_->server.mutex());
    return state_->issuer_url();
}

std::vector<standin::LoggedRequest> Issuer::log() const {
    return state_->server.log();
}

std::string Issuer::last_user_code() const {
    // The lock is held until the returned string has been copied, so a device request cannot
    // replace the text midway.
    std::lock_guard lock(state_->server.mutex());
    return state_->last_user_code;
}

bool Issuer::set_option(const std::string& name, const std::string& value) {
    // Goes through the server instead of writing to options directly; routes() gave the server the
    // function that applies a switch.
    return state_->server.set_switch(name, value);
}

}  // namespace oidc_issuer
