/*
 * Obtains OAuth tokens with a refresh token or with the client's own credentials. Both grants go
 * through exchange, which settles the endpoint, adds scope and client identity, posts the form and
 * picks a reader for the answer by its status. Token and error answers are read strictly, the
 * discovery document leniently. The list of secrets travels along with the answer, so that the
 * issuer's text is redacted before it enters a message. The get and post_form wrappers return the
 * transport's own error and bound both the time and the size of the answer.
 */
#include "oidc_client/token_client.hpp"

#include <algorithm>
#include <cctype>

#include "oidc_client/json_text.hpp"
#include "zinth_commons/base64.hpp"
#include "zinth_commons/redaction.hpp"
#include "zinth_commons/terminal_text.hpp"

namespace oidc_client {
namespace {

constexpr std::string_view JSON_TYPE = "application/json";

// Only `text` is lowered, so `prefix` must be given in lower case. "Application/JSON;
// charset=utf-8" matches JSON_TYPE, because whatever follows the prefix is ignored.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // plain char of 0x80 or above may be.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

AuthError fetch_error(std::string message) {
    return AuthError::token_fetch(std::move(message));
}
AuthError parse_failure() {
    return fetch_error("Failed to parse server response");
}

// The answers of the token endpoint. A member that is there must have its type; an answer
// that does not fit is one the client cannot use.
struct TokenAnswer {
    std::string access_token;
    std::string token_type;
    std::optional<uint64_t> expires_in;
    std::optional<std::string> refresh_token;
    std::optional<std::string> scope;
};

struct ErrorAnswer {
    std::string error;
    std::optional<std::string> error_description;
    std::optional<std::string> error_uri;
};

}  // namespace
}  // namespace oidc_client

template <>
struct codec::Schema<oidc_client::TokenAnswer>
    : codec::Record<oidc_client::TokenAnswer, "TokenAnswer",
                    codec::F<"access_token", &oidc_client::TokenAnswer::access_token>,
                    codec::F<"token_type", &oidc_client::TokenAnswer::token_type>,
                    codec::F<"expires_in", &oidc_client::TokenAnswer::expires_in>,
                    codec::F<"refresh_token", &oidc_client::TokenAnswer::refresh_token>,
                    codec::F<"scope", &oidc_client::TokenAnswer::scope>> {};

template <>
struct codec::Schema<oidc_client::ErrorAnswer>
    : codec::Record<oidc_client::ErrorAnswer, "ErrorAnswer",
                    codec::F<"error", &oidc_client::ErrorAnswer::error>,
                    codec::F<"error_description", &oidc_client::ErrorAnswer::error_description>,
                    codec::F<"error_uri", &oidc_client::ErrorAnswer::error_uri>> {};

namespace oidc_client {
namespace {

// Reads an answer body that must be one JSON object with each member once.
template <class T>
std::expected<T, AuthError> read_strict(const std::string& body) {
    auto document = parse_json(body);
    // This failure and the two below give the same fixed text, so nothing of the body, which may
    // hold tokens, reaches the message.
    if (!document) return std::unexpected(parse_failure());
    codec::ValueRef root = document->root();
    // A repeated member would leave it open which value counts, so the answer is refused here,
    // whereas read_lenient keeps the last one.
    if (!root.is_map() || root.has_repeated_key()) return std::unexpected(parse_failure());
    auto answer = codec::read<T>(root, codec::ReadContext{codec::Path::Tree});
    if (!answer) return std::unexpected(parse_failure());
    return std::move(*answer);
}

// The issuer's text as shown: a secret of the request it repeats is not shown again.
std::string issuer_text(std::string text, const std::vector<std::string>& secrets) {
    zinth_commons::redact(text, secrets);
    return text;
}

std::expected<GrantedToken, AuthError> read_token_response(
    const http::Response& response, const std::vector<std::string>& secrets) {
    // An answer without a Content-Type is accepted; one that names another type is refused before
    // its body is looked at. Redaction comes before shortening, since a secret cut in the middle
    // would no longer match the list.
    if (auto type = response.header("Content-Type");
        type && !starts_with_ignoring_case(*type, JSON_TYPE))
        return std::unexpected(
            fetch_error("Other error: unexpected response Content-Type: " +
                        zinth_commons::shortened(issuer_text(std::string(*type), secrets)) +
                        ", should be `application/json`"));
    if (response.body.empty())
        return std::unexpected(fetch_error("Other error: server returned empty response body"));
    auto answer = read_strict<TokenAnswer>(response.body);
    if (!answer) return std::unexpected(answer.error());
    // Checked before the tokens are handed out, so a GrantedToken from here holds no control
    // character in either token.
    if (auto fault = token_fault(answer->access_token, answer->refresh_token))
        return std::unexpected(fetch_error("invalid token response: " + *fault));
    // token_type and scope are read along with the rest but not passed on to the caller.
    return GrantedToken{std::move(answer->access_token), std::move(answer->refresh_token),
                        answer->expires_in};
}

AuthError read_error_response(const http::Response& response,
                              const std::vector<std::string>& secrets) {
    if (response.body.empty())
        return fetch_error("Other error: server returned empty error response");
    auto answer = read_strict<ErrorAnswer>(response.body);
    if (!answer) return answer.error();
    // The parts build up as "Server returned error response: invalid_grant: expired (see ...)",
    // where the description and the URI appear only if the issuer sent them. Each part is redacted
    // on its own, and the whole is shortened last.
    std::string message = "Server returned error response: " + issuer_text(answer->error, secrets);
    if (answer->error_description)
        message += ": " + issuer_text(*answer->error_description, secrets);
    if (answer->error_uri) message += " (see " + issuer_text(*answer->error_uri, secrets) + ")";
    return fetch_error(zinth_commons::shortened(message));
}

// Runs one grant: the grant's own parameters, then scope, then the client's identity.
// `secrets` are those among the grant's parameters; no text of the issuer shows them, nor
// the client secret in any form it was sent in.
std::expected<GrantedToken, AuthError> exchange(
    const OAuthConfig& config, http::Client& client, http::FormFields fields,
    const std::optional<std::vector<std::string>>& scopes, std::vector<std::string> secrets) {
    // Settled before any credentials are put together. A failure keeps its own kind, such as
    // Discovery or NoTokenEndpoint, rather than becoming TokenFetch.
    auto endpoint = resolve_token_endpoint(config, client);
    if (!endpoint) return std::unexpected(endpoint.error());
    if (auto valid = http::check_url(*endpoint); !valid)
        return std::unexpected(AuthError::other("Token endpoint URL is invalid: " + valid.error()));

    // An empty list sends no scope parameter, just as an absent one does. The scopes "read" and
    // "write" are sent as the single value "read write".
    if (scopes && !scopes->empty()) {
        std::string joined;
        for (const std::string& scope : *scopes) joined += (joined.empty() ? "" : " ") + scope;
        fields.emplace_back("scope", joined);
    }
    std::vector<http::Header> headers{{"Accept", std::string(JSON_TYPE)}};
    // The client identifies itself in one place only: with a secret, id and secret go into the
    // Basic header and the form has no client_id; without one, the form carries client_id.
    if (config.client_secret) {
        // Each half is encoded before joining, so the only bare ":" is the separator: id "a:b"
        // with secret "c d" gives "a%3Ab:c+d".
        std::string pair = http::form_urlencode(config.client_id) + ":" +
                           http::form_urlencode(*config.client_secret);
        std::string credentials = zinth_commons::base64::encode(pair);
        headers.push_back({"Authorization", "Basic " + credentials});
        // Both the plain secret and its Base64 form are listed, as an issuer may echo either.
        // `credentials` is moved from here, so the header above must be built first.
        secrets.push_back(*config.client_secret);
        secrets.push_back(std::move(credentials));
    } else {
        fields.emplace_back("client_id", config.client_id);
    }
    // Neither the form nor the Basic credentials follow a redirect to another origin.
    auto response = post_form(client, *endpoint, fields, std::move(headers));
    // The transport's own text is left out here, unlike in discover_token_endpoint, which appends
    // it.
    if (!response) return std::unexpected(fetch_error("Request failed"));
    // Every status but 200 is read as an error, other 2xx codes included: a 204 without a body
    // ends as "server returned empty error response".
    if (response->status != 200) return std::unexpected(read_error_response(*response, secrets));
    return read_token_response(*response, secrets);
}

}  // namespace

// Names the field at fault but never quotes the token, so the result can go into a message. The
// access token is checked first, and an absent refresh token is no fault.
std::optional<std::string> token_fault(std::string_view access_token,
                                       const std::optional<std::string>& refresh_token) {
    auto has_control = [](std::string_view token) {
        return std::any_of(token.begin(), token.end(), [](char c) {
            // Without the cast, a signed char of 0xC3 would be -61 and count as below 0x20. As a
            // byte it is 195 and passes; tab (0x09) is refused like the other control characters.
            auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        });
    };
    if (has_control(access_token)) return "access_token holds a control character";
    if (refresh_token && has_control(*refresh_token))
        return "refresh_token holds a control character";
    return std::nullopt;
}

// Drops every trailing slash, so an issuer written with none, one or several gives the same URL
// and no "//" before the well-known path. Only the local view shrinks; the caller's text is
// untouched.
std::string discovery_url(std::string_view issuer) {
    while (issuer.ends_with('/')) issuer.remove_suffix(1);
    return std::string(issuer) + "/.well-known/openid-configuration";
}

std::expected<http::Response, http::HttpError> get(http::Client& client, std::string url,
                                                   std::chrono::milliseconds limit) {
    // Built by hand because Client::get has no parameter for a time limit.
    http::Request request{http::Method::Get, std::move(url), {}, std::nullopt, std::nullopt};
    request.timeout = limit;
    return client.send(std::move(request), MAX_ANSWER_BYTES);
}

std::expected<http::Response, http::HttpError> post_form(http::Client& client, std::string url,
                                                         const http::FormFields& fields,
                                                         std::vector<http::Header> headers,
                                                         std::chrono::milliseconds limit) {
    // The header is added here because the request goes through Client::send rather than
    // Client::post_form, which takes no time limit. Callers should not pass a Content-Type of
    // their own.
    headers.push_back(http::Header{"Content-Type", "application/x-www-form-urlencoded"});
    http::Request request{http::Method::Post, std::move(url), std::move(headers),
                          http::form_body(fields), std::nullopt};
    // The forms carry device codes, refresh tokens and client identities: like every request
    // body, they never follow a redirect on to another origin.
    request.timeout = limit;
    return client.send(std::move(request), MAX_ANSWER_BYTES);
}

// Refuses only the step from https to http; an issuer that is itself plain http may name a plain
// http endpoint. The endpoint comes from the server, so the message quotes it through shown_url.
std::expected<void, std::string> check_discovered_endpoint(std::string_view issuer,
                                                           std::string_view name,
                                                           std::string_view endpoint) {
    if (!http::is_downgrade(issuer, endpoint)) return {};
    return std::unexpected("refusing " + std::string(name) + " " + http::shown_url(endpoint) +
                           ": plain http from an https issuer");
}

std::expected<std::string, AuthError> discover_token_endpoint(std::string_view issuer,
                                                              http::Client& client) {
    std::string url = discovery_url(issuer);
    // The issuer may carry user-info; messages never show it.
    std::string shown = http::shown_url(url);
    auto response = get(client, url);
    if (!response)
        return std::unexpected(AuthError::discovery("failed to reach OIDC issuer at " + shown +
                                                    ": " + response.error().message));
    auto document = parse_json(response->body);
    if (!document)
        return std::unexpected(AuthError::discovery("invalid OIDC discovery response from " +
                                                    shown + ": " + document.error()));
    // A token_endpoint of another JSON type, such as a number, reads as absent and gives the same
    // error as a missing one, and so does a document that is not an object.
    auto endpoint = read_lenient<DiscoveryAnswer>(document->root()).token_endpoint;
    if (!endpoint)
        return std::unexpected(
            AuthError::discovery("OIDC discovery document missing 'token_endpoint' field"));
    // Must pass before the endpoint is returned, because exchange goes on to send credentials
    // there.
    if (auto secure = check_discovered_endpoint(issuer, "token_endpoint", *endpoint); !secure)
        return std::unexpected(AuthError::discovery(secure.error()));
    return *endpoint;
}

// The order sets the precedence: a configured token endpoint wins and needs no request, then the
// issuer is asked, and authorize_endpoint serves as the last resort. A failed discovery is
// returned as it is and does not fall through to authorize_endpoint.
std::expected<std::string, AuthError> resolve_token_endpoint(const OAuthConfig& config,
                                                             http::Client& client) {
    if (config.token_endpoint) return *config.token_endpoint;
    if (config.issuer) return discover_token_endpoint(*config.issuer, client);
    if (config.authorize_endpoint) return *config.authorize_endpoint;
    return std::unexpected(AuthError::no_token_endpoint());
}

// Passes no scopes, even when the configuration has some; in OAuth, leaving scope out of a refresh
// asks for the scope granted before. The refresh token is also listed as a secret, so an issuer's
// message that repeats it is redacted.
std::expected<GrantedToken, AuthError> refresh_token(const OAuthConfig& config,
                                                     http::Client& client,
                                                     const std::string& refresh_token) {
    return exchange(config, client,
                    {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}},
                    std::nullopt, {refresh_token});
}

// The grant has no secret among its own parameters, hence the empty list; exchange adds the client
// secret to it when one is configured.
std::expected<GrantedToken, AuthError> client_credentials_token(const OAuthConfig& config,
                                                                http::Client& client) {
    return exchange(config, client, {{"grant_type", "client_credentials"}}, config.scopes, {});
}

}  // namespace oidc_client
