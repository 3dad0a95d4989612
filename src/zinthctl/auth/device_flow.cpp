/*
 * Signs a user in through the device grant: it discovers the issuer's endpoints, obtains a device
 * code, prints where to enter the user code, then polls the token endpoint until an answer or the
 * deadline ends the wait. The steps run strictly in that order, and the first error is returned at
 * once, so a later step can rely on what an earlier one checked. Answers are read into optional
 * members, and the step that needs a member reports its absence. The deadline runs on the steady
 * clock, while the token's arrival is stamped from the wall clock.
 */
#include "zinthctl/auth/device_flow.hpp"

#include <algorithm>
#include <limits>
#include <ostream>
#include <thread>

#include "http/client.hpp"
#include "oidc_client/json_text.hpp"
#include "oidc_client/token_client.hpp"
#include "zinth_commons/redaction.hpp"
#include "zinth_commons/terminal_text.hpp"

namespace zinthctl::auth {
namespace {

using Instant = std::chrono::steady_clock::time_point;

constexpr const char* DEVICE_CODE_GRANT = "urn:ietf:params:oauth:grant-type:device_code";
// Longer than any sign-in could take; keeps every wait representable.
constexpr uint64_t LONGEST_WAIT_SECONDS = 100ull * 365 * 24 * 3600;

// Returns std::unexpected rather than one result type, so the same helper serves functions whose
// success types differ.
std::unexpected<ConfigError> fail(std::string message) {
    return std::unexpected(ConfigError::auth(std::move(message), std::nullopt));
}

// Filled by discover only after both addresses passed its check.
struct Endpoints {
    std::string device_authorization;
    std::string token;
};

// The issuer's answers. Every member is lenient: one of another type counts as missing, and
// the flow says which one it needed.
struct DeviceCodeAnswer {
    std::optional<std::string> device_code;
    std::optional<std::string> user_code;
    // Preferred over verification_uri when the answer has both.
    std::optional<std::string> verification_uri_complete;
    std::optional<std::string> verification_uri;
    std::optional<uint64_t> interval;
    std::optional<uint64_t> expires_in;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

// One shape for success and refusal: pending and slow-down answers arrive as `error` too. The flow
// looks at these members and not at the HTTP status.
struct PollAnswer {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<uint64_t> expires_in;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

}  // namespace
}  // namespace zinthctl::auth

// A specialization must be declared in a namespace enclosing its template and before its first
// use, so the surrounding namespaces are closed here and reopened below, ahead of the read_lenient
// calls.
template <>
struct codec::Schema<zinthctl::auth::DeviceCodeAnswer>
    : codec::Record<
          zinthctl::auth::DeviceCodeAnswer, "DeviceCodeAnswer",
          codec::Lenient<"device_code", &zinthctl::auth::DeviceCodeAnswer::device_code>,
          codec::Lenient<"user_code", &zinthctl::auth::DeviceCodeAnswer::user_code>,
          codec::Lenient<"verification_uri_complete",
                         &zinthctl::auth::DeviceCodeAnswer::verification_uri_complete>,
          codec::Lenient<"verification_uri", &zinthctl::auth::DeviceCodeAnswer::verification_uri>,
          codec::Lenient<"interval", &zinthctl::auth::DeviceCodeAnswer::interval>,
          codec::Lenient<"expires_in", &zinthctl::auth::DeviceCodeAnswer::expires_in>,
          codec::Lenient<"error", &zinthctl::auth::DeviceCodeAnswer::error>,
          codec::Lenient<"error_description",
                         &zinthctl::auth::DeviceCodeAnswer::error_description>> {};

template <>
struct codec::Schema<zinthctl::auth::PollAnswer>
    : codec::Record<
          zinthctl::auth::PollAnswer, "PollAnswer",
          codec::Lenient<"access_token", &zinthctl::auth::PollAnswer::access_token>,
          codec::Lenient<"refresh_token", &zinthctl::auth::PollAnswer::refresh_token>,
          codec::Lenient<"expires_in", &zinthctl::auth::PollAnswer::expires_in>,
          codec::Lenient<"error", &zinthctl::auth::PollAnswer::error>,
          codec::Lenient<"error_description", &zinthctl::auth::PollAnswer::error_description>> {};

namespace zinthctl::auth {
namespace {

using oidc_client::read_lenient;

// The checked form of DeviceCodeAnswer: required texts are present and missing times have their
// defaults, so poll needs no further tests.
struct DeviceCode {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    uint64_t interval;
    uint64_t expires_in;
};

// Reads an answer body as JSON; `prefix` names the failing step.
std::expected<codec::Document, ConfigError> read_answer(const std::string& body,
                                                        const std::string& prefix) {
    auto document = oidc_client::parse_json(body);
    if (!document) return fail(prefix + document.error());
    return std::move(*document);
}

std::expected<Endpoints, ConfigError> discover(const std::string& issuer, http::Client& client) {
    auto response = oidc_client::get(client, oidc_client::discovery_url(issuer));
    if (!response) return fail("failed to reach OIDC issuer: " + response.error().message);
    auto document = read_answer(response->body, "invalid OIDC discovery response: ");
    if (!document) return std::unexpected(document.error());
    auto answer = read_lenient<oidc_client::DiscoveryAnswer>(document->root());
    auto& device = answer.device_authorization_endpoint;
    if (!device)
        return fail(
            "OIDC issuer does not support device authorization (no device_authorization_endpoint)");
    auto& token = answer.token_endpoint;
    if (!token) return fail("OIDC discovery missing token_endpoint");
    // Both addresses come from the issuer's document, so each must pass the check against the
    // issuer before any request goes to it. The name goes along so that the error can tell which
    // one failed.
    for (auto [name, endpoint] : {std::pair{"device_authorization_endpoint", &*device},
                                  std::pair{"token_endpoint", &*token}}) {
        if (auto secure = oidc_client::check_discovered_endpoint(issuer, name, *endpoint); !secure)
            return fail(secure.error());
    }
    return Endpoints{*device, *token};
}

// Scopes left unset give DEFAULT_SCOPE, but a list that is set and empty gives an empty text. The
// scopes "a" and "b" become "a b".
std::string scope_text(const zinthctl_config::OidcConfig& oidc) {
    if (!oidc.scopes) return DEFAULT_SCOPE;
    std::string joined;
    for (const std::string& scope : *oidc.scopes) joined += (joined.empty() ? "" : " ") + scope;
    return joined;
}

// An issuer's error code and its description, as the user sees them: neither shows a secret
// of the request again.
std::string oauth_error_text(std::string error, std::optional<std::string> description,
                             const std::vector<std::string>& secrets = {}) {
    // Redaction must come before shortening: a secret cut in the middle would no longer match, and
    // its beginning would stay in the message.
    zinth_commons::redact(error, secrets);
    if (description) zinth_commons::redact(*description, secrets);
    return zinth_commons::shortened(error + " \u2014 " + description.value_or("unknown error"));
}

std::expected<DeviceCode, ConfigError> request_device_code(const zinthctl_config::OidcConfig& oidc,
                                                           const std::string& endpoint,
                                                           http::Client& client) {
    // The form never follows a redirect to another origin (see oidc_client::post_form).
    auto response = oidc_client::post_form(
        client, endpoint, {{"client_id", oidc.client_id}, {"scope", scope_text(oidc)}});
    if (!response) return fail("device authorization request failed: " + response.error().message);
    auto document = read_answer(response->body, "invalid device authorization response: ");
    if (!document) return std::unexpected(document.error());
    // The error member counts only when there is no device_code; an answer holding both goes on as
    // a success.
    auto answer = read_lenient<DeviceCodeAnswer>(document->root());
    // An OAuth error answer (an unknown client, a refused scope) says why there is no code.
    if (!answer.device_code && answer.error)
        return fail(oauth_error_text(*answer.error, answer.error_description));
    if (!answer.device_code) return fail("missing device_code in response");
    if (!answer.user_code) return fail("missing user_code in response");
    auto& uri = answer.verification_uri_complete ? answer.verification_uri_complete
                                                 : answer.verification_uri;
    if (!uri) return fail("missing verification_uri in response");
    // `uri` refers into `answer`, so moving from it takes the chosen text out of there. Without
    // times from the issuer, polls come every 5 seconds and the code lives 600.
    return DeviceCode{std::move(*answer.device_code), std::move(*answer.user_code), std::move(*uri),
                      answer.interval.value_or(DEFAULT_INTERVAL),
                      answer.expires_in.value_or(DEFAULT_DEVICE_CODE_LIFETIME)};
}

// now + seconds, or none when that lies beyond the monotonic clock's range.
std::optional<Instant> deadline_after(Instant now, uint64_t seconds) {
    using std::chrono::duration_cast;
    // Whole seconds left on the clock, rounded down. With 10.7 seconds of room this is 10: a
    // lifetime of 9 gives a deadline and 10 gives none, so the addition below cannot overflow. The
    // comparison also keeps `seconds` within int64_t for the cast.
    auto room = duration_cast<std::chrono::seconds>(Instant::max() - now).count();
    if (seconds >= static_cast<uint64_t>(room)) return std::nullopt;
    return now + std::chrono::seconds(static_cast<int64_t>(seconds));
}

// Compares against max - b because a + b itself could wrap. For a = max - 3 and b = 5 the result
// is max, where a wrapped sum would be 1 and turn a request to slow down into faster polling.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

// Waits one interval, but never past the deadline: at the deadline the flow ends anyway. An
// interval below MIN_INTERVAL (an issuer may say 0) waits MIN_INTERVAL, so no issuer can make
// the flow poll in a busy loop.
void wait(const FlowClock& clock, uint64_t interval, const std::optional<Instant>& deadline) {
    // The upper bound keeps the later conversion to int64_t and the sleep in range, whatever
    // number the issuer sent.
    uint64_t seconds = std::clamp(interval, MIN_INTERVAL, LONGEST_WAIT_SECONDS);
    if (deadline) {
        // Rounded up so that the wait reaches the deadline: with 2.3 seconds left and an interval
        // of 5 it waits 3. Rounding down would turn the last 0.3 seconds into waits of zero, with
        // polls following each other without pause.
        auto left = std::chrono::ceil<std::chrono::seconds>(*deadline - clock.now()).count();
        seconds = std::min<uint64_t>(seconds, left > 0 ? static_cast<uint64_t>(left) : 0);
    }
    // Zero arises only at or past the deadline, because the clamp gives at least MIN_INTERVAL;
    // poll then ends the flow.
    if (seconds == 0) return;
    std::chrono::seconds pause(static_cast<int64_t>(seconds));
    if (clock.sleep)
        clock.sleep(pause);
    else
        std::this_thread::sleep_for(pause);
}

// What one poll answer means for the loop.
enum class PollOutcome { Done, Again, SlowDown };

// Sorts an answer into finished, poll again or failed. A token wins over an error in the same
// answer, and an answer with neither counts as pending.
std::expected<PollOutcome, ConfigError> judge(const PollAnswer& answer,
                                              const std::vector<std::string>& secrets) {
    if (answer.access_token) return PollOutcome::Done;
    const auto& error = answer.error;
    if (!error || *error == "authorization_pending") return PollOutcome::Again;
    if (*error == "slow_down") return PollOutcome::SlowDown;
    if (*error == "expired_token") return fail("device code expired. Please try again.");
    if (*error == "access_denied") return fail("access denied by user.");
    // The request carried the device code and the issuer could repeat it in its description, so
    // the secrets go along to be redacted.
    return fail(oauth_error_text(*error, answer.error_description, secrets));
}

std::expected<DeviceTokenAnswer, ConfigError> poll(const zinthctl_config::OidcConfig& oidc,
                                                   const std::string& endpoint,
                                                   const DeviceCode& code,
                                                   std::optional<Instant> deadline,
                                                   http::Client& client, const FlowClock& clock) {
    // A copy, because slow_down answers raise it for all later polls; it never goes down again.
    uint64_t interval = code.interval;
    const std::vector<std::string> secrets{code.device_code};
    for (;;) {
        // The wait comes before the first poll too, and the deadline is tested after it, so no
        // poll starts once the code has expired. With interval 5, lifetime 12 and quick answers,
        // polls go out at about 5 and 10 seconds, and the flow ends at 12.
        wait(clock, interval, deadline);
        if (deadline && clock.now() >= *deadline)
            return fail("device code expired (timeout). Please try again.");
        auto response = oidc_client::post_form(client, endpoint,
                                               {{"grant_type", DEVICE_CODE_GRANT},
                                                {"client_id", oidc.client_id},
                                                {"device_code", code.device_code}});
        // A request that fails ends the flow; it is not tried again.
        if (!response) {
            // A redirect's target, which the message may name, comes from the issuer.
            std::string message = response.error().message;
            zinth_commons::redact(message, secrets);
            return fail("token poll failed: " + message);
        }
        // Taken before the answer is parsed, so that expires_in is counted from as near the
        // arrival as possible.
        auto received_at = clock.wall_now();
        auto document = read_answer(response->body, "invalid token response: ");
        if (!document) return std::unexpected(document.error());
        auto answer = read_lenient<PollAnswer>(document->root());
        auto outcome = judge(answer, secrets);
        if (!outcome) return std::unexpected(outcome.error());
        // Two slow_down answers take an interval of 5 to 10 and then to 15.
        if (*outcome == PollOutcome::SlowDown) interval = saturating_add(interval, SLOW_DOWN_STEP);
        if (*outcome != PollOutcome::Done) continue;
        // Done means access_token is present, so it can be dereferenced. Tokens with a fault are
        // refused here and never reach the caller.
        if (auto fault = oidc_client::token_fault(*answer.access_token, answer.refresh_token))
            return fail("invalid token response: " + *fault);
        return DeviceTokenAnswer{std::move(*answer.access_token), std::move(answer.refresh_token),
                                 answer.expires_in, received_at};
    }
}

}  // namespace

// The code's lifetime starts counting once its answer has been read, before the instructions are
// printed.
std::expected<DeviceTokenAnswer, ConfigError> device_authorization_flow(
    const zinthctl_config::OidcConfig& oidc, http::Client& client, std::ostream& out,
    const FlowClock& clock) {
    auto endpoints = discover(oidc.issuer, client);
    if (!endpoints) return std::unexpected(endpoints.error());
    auto code = request_device_code(oidc, endpoints->device_authorization, client);
    if (!code) return std::unexpected(code.error());
    // No deadline when the lifetime reaches beyond the monotonic clock's range.
    std::optional<Instant> deadline = deadline_after(clock.now(), code->expires_in);
    // Both texts come from the issuer: control characters are shown escaped.
    out << "Visit " << zinth_commons::printable(code->verification_uri)
        << " and enter code: " << zinth_commons::printable(code->user_code) << "\n"
        << "Waiting for authentication...\n"
        << std::flush;
    // The instructions were flushed before this call, which can block for as long as the code
    // lives.
    return poll(oidc, endpoints->token, *code, deadline, client, clock);
}

}  // namespace zinthctl::auth
