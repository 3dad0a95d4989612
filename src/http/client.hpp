// A synchronous HTTP(S) transport over libcurl's easy interface.
//
// One Client serves one command: it keeps one easy handle (and so its connections) for all
// of that command's requests. libcurl is loaded and initialised on the first request, never
// before, so commands that need no network pay nothing for it; when it cannot be loaded, the
// request fails with an HttpError that says so.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct CurlApi;

struct HttpError {
    enum class Kind {
        Connect,  // the connection could not be established (refused, no such host, TLS
                  // handshake, connect time-out)
        Timeout,  // the total time limit ran out after the connection was made
        Other,    // anything else: a malformed URL, a refused header value, a broken transfer
    };
    // How far the exchange had come when it failed.
    enum class Stage {
        Build,     // the request could not be made (a malformed URL, a refused header value)
        Send,      // sending the request or receiving the answer's head
        Body,      // receiving the answer's body (cut short, too large, stalled)
        Redirect,  // a redirect that may not be followed (https to http, too many in a row)
    };
    Kind kind = Kind::Other;
    std::string message;  // libcurl's own text, or why libcurl could not be loaded
    Stage stage = Stage::Send;
    std::string url = {};  // the URL of the request that failed (the last hop's after redirects)
    // A 307 or 308 to another origin was not followed because the request has a body: the
    // message names the redirect and that origin.
    bool body_withheld = false;
    // A 301 or 302 answered a request other than GET and was not followed, since it would
    // have been re-sent as a GET: the message names the status and where it pointed.
    bool method_kept = false;
};

struct Header {
    std::string name;
    std::string value;
};

struct Response {
    long status = 0;
    std::vector<Header> headers;  // of the final response, in arrival order
    std::string body;

    // The first header with this name (letter case ignored).
    std::optional<std::string_view> header(std::string_view name) const;
};

enum class Method { Get, Post, Put, Patch, Delete };

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    // Sent as "Authorization: Bearer <token>".
    std::optional<std::string> bearer_token;
    // A limit for this request, redirects included, when tighter than the client's own.
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

// Far above any answer the engine gives, yet far below what would exhaust memory.
inline constexpr size_t DEFAULT_MAX_RESPONSE_BYTES = size_t(256) << 20;
// The header lines of one answer (libcurl bounds each line, not their number).
inline constexpr size_t MAX_HEADER_BYTES = size_t(256) << 10;
inline constexpr std::chrono::seconds DEFAULT_CONNECT_TIMEOUT{30};
inline constexpr std::chrono::seconds DEFAULT_STALL_LIMIT{60};

struct ClientOptions {
    // Limit for a whole request, redirects included; none when absent.
    std::optional<std::chrono::milliseconds> timeout;
    // Largest answer body read; a longer one fails the request (kind Other).
    size_t max_response_bytes = DEFAULT_MAX_RESPONSE_BYTES;
    // Time allowed to establish a connection, TLS handshake included (kind Connect).
    std::chrono::milliseconds connect_timeout = DEFAULT_CONNECT_TIMEOUT;
    // A connection that brings no byte for this long fails (kind Timeout), so a server that
    // accepts and never answers cannot hang the program even without a total limit.
    std::chrono::seconds stall_limit = DEFAULT_STALL_LIMIT;
    // A moment no request may run past, whatever its own limit (kind Timeout).
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
};

// Redirects: every method follows up to MAX_REDIRECTS in a row (http and https only); one
// more fails the request, and so does one from https to http. 307 and 308 repeat the method
// and body within the origin; to another origin they fail a request that has a body
// (HttpError::body_withheld), since a body may hold credentials (a connection string, an OIDC
// form). 303 goes on as a GET without a body, and so do 301 and 302 for a GET; for any other
// method they fail the request (HttpError::method_kept): a DELETE or PATCH re-sent as a GET
// would change nothing, yet its answer would read as success. An Authorization header (bearer
// token or Basic credentials) goes along only while the origin stays the same.
inline constexpr int MAX_REDIRECTS = 10;

// Proxies come from the environment, each variable in either spelling, the lower-case one
// first: http_proxy or HTTP_PROXY for http URLs, https_proxy or HTTPS_PROXY for https URLs,
// all_proxy or ALL_PROXY for both when the scheme's own is unset, and no_proxy or NO_PROXY
// for the hosts reached directly. An error message quotes the proxy without its user-info;
// where the proxy has user-info, libcurl's own text, which may quote any part of it, is not
// shown.

class Client {
  public:
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&& other) noexcept;
    Client& operator=(Client&& other) noexcept;

    // Bounds every later request by ClientOptions::deadline; none lifts the bound.
    void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
        options_.deadline = deadline;
    }

    // The request is taken by value: a caller that moves it in hands over its body uncopied.
    std::expected<Response, HttpError> send(Request request);
    // The same with a tighter bound on the answer's body than the client's own (the OIDC
    // answers, which are small).
    std::expected<Response, HttpError> send(Request request, size_t max_response_bytes);

    // GET; `max_response_bytes` as for send, the client's own bound when absent.
    std::expected<Response, HttpError> get(std::string url, std::vector<Header> headers = {},
                                           std::optional<size_t> max_response_bytes = {});
    // POST with Content-Type application/x-www-form-urlencoded; the bound as for get.
    std::expected<Response, HttpError> post_form(std::string url, const FormFields& fields,
                                                 std::vector<Header> headers = {},
                                                 std::optional<size_t> max_response_bytes = {});
    // POST with Content-Type application/json.
    std::expected<Response, HttpError> post_json(std::string url, std::string json,
                                                 std::vector<Header> headers = {});

  private:
    // One hop; `request_limit` is the request's own limit, when that bounds it, for messages.
    std::expected<Response, HttpError> send_once(
        const Request& request, size_t limit,
        std::optional<std::chrono::milliseconds> request_limit);
    void release();

    ClientOptions options_;
    const CurlApi* curl_ = nullptr;  // the loaded libcurl, set with the handle
    void* handle_ = nullptr;         // CURL*, created on the first request
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+",
// every other byte is %XX.
std::string form_urlencode(std::string_view text);
std::string form_body(const FormFields& fields);

// Checks that a text is a usable absolute http(s) URL; the error is the URL parser's text.
// Like origin_of, it uses libcurl's URL parser and so loads libcurl.
std::expected<void, std::string> check_url(const std::string& url);

// "scheme://host:port" with the default port filled in, or nothing for an unusable URL.
std::optional<std::string> origin_of(const std::string& url);

// The URL as it may be shown in a message: any user-info ("user:password@") before the host
// is left out, all of the text up to the last "@", since a password may hold "/", "?", "#"
// or "@" as typed (an "@" in a path or query goes with it). Works on the text alone, so it
// serves URLs that do not parse as well.
std::string without_user_info(std::string_view url);

// A URL as a message quotes it: without user-info, and shortened when long (it may come from
// a server, as a redirect's Location does).
std::string shown_url(std::string_view url);

// Whether going from `from` to `to` leaves https for plain http: a redirect that does is
// refused, and an endpoint learned from an https origin must not be plain http.
bool is_downgrade(std::string_view from, std::string_view to);

// Whether a header value may be sent: horizontal tab is the only control character a field
// value may hold.
bool valid_header_value(std::string_view value);

}  // namespace http
