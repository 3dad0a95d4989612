#include "http/client.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "http/curl_api.hpp"
#include "zinth_commons/terminal_text.hpp"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool starts_with_scheme(std::string_view url, std::string_view scheme_and_colon) {
    if (url.size() < scheme_and_colon.size()) return false;
    return iequals(url.substr(0, scheme_and_colon.size()), scheme_and_colon);
}

bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_header_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!is_token_char(c)) return false;
    return true;
}

HttpError other_error(std::string message, HttpError::Stage stage = HttpError::Stage::Send) {
    return HttpError{HttpError::Kind::Other, std::move(message), stage, {}};
}

HttpError build_error(std::string message) {
    return other_error(std::move(message), HttpError::Stage::Build);
}

using Slist = std::unique_ptr<curl_slist, decltype(CurlApi::slist_free_all)>;

std::expected<Slist, HttpError> build_header_list(const CurlApi& curl, const Request& request) {
    Slist list(nullptr, curl.slist_free_all);
    auto append = [&](const std::string& line) -> bool {
        curl_slist* grown = curl.slist_append(list.get(), line.c_str());
        if (grown == nullptr) return false;
        (void)list.release();
        list.reset(grown);
        return true;
    };
    for (const Header& header : request.headers) {
        if (!valid_header_name(header.name))
            return std::unexpected(build_error("invalid header name"));
        if (!valid_header_value(header.value))
            return std::unexpected(build_error("invalid value for header " + header.name));
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line =
            header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        if (!append(line)) return std::unexpected(other_error("out of memory"));
    }
    if (request.bearer_token) {
        if (!valid_header_value(*request.bearer_token))
            return std::unexpected(build_error("invalid value for header Authorization"));
        if (!append("Authorization: Bearer " + *request.bearer_token))
            return std::unexpected(other_error("out of memory"));
    }
    // No "Expect: 100-continue" round trip for request bodies.
    if (!append("Expect:")) return std::unexpected(other_error("out of memory"));
    return list;
}

// Where the body of one answer goes, up to its bound.
struct BodySink {
    std::string* body;
    size_t limit;
    bool exceeded = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    size_t length = size * count;
    if (length > sink->limit - sink->body->size()) {
        sink->exceeded = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body->append(data, length);
    return length;
}

struct HeaderSink {
    std::vector<Header>* headers;
    size_t bytes = 0;
    bool exceeded = false;
    bool complete = false;  // the blank line after a response's head has come
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Keeps the headers of the last response only (a proxy's CONNECT answer or an interim
// 1xx answer comes first).
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<HeaderSink*>(user);
    std::vector<Header>* headers = sink->headers;
    std::string_view line(data, size * count);
    sink->bytes += line.size();
    if (sink->bytes > MAX_HEADER_BYTES) {
        sink->exceeded = true;
        return 0;
    }
    if (line.starts_with("HTTP/")) {
        headers->clear();
        sink->complete = false;
    } else if (line == "\r\n" || line == "\n") {
        sink->complete = true;
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        headers->push_back(Header{std::string(trim(line.substr(0, colon))),
                                  std::string(trim(line.substr(colon + 1)))});
    }
    return size * count;
}

const char* env_value(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

// The first of the two spellings of a variable that is set and not empty.
const char* env_either(const char* lower, const char* upper) {
    const char* value = env_value(lower);
    return value != nullptr ? value : env_value(upper);
}

// libcurl reads only the lower-case http_proxy for http URLs; the proxy is chosen here, in
// either spelling, and handed over (an empty text means none, and stops libcurl's own look).
// Returns the proxy handed over.
std::string_view set_proxy(const CurlApi& curl, CURL* handle, const std::string& url) {
    const char* proxy = starts_with_scheme(url, "https:") ? env_either("https_proxy", "HTTPS_PROXY")
                                                          : env_either("http_proxy", "HTTP_PROXY");
    if (proxy == nullptr) proxy = env_either("all_proxy", "ALL_PROXY");
    if (proxy == nullptr) proxy = "";
    curl.easy_setopt(handle, CURLOPT_PROXY, proxy);
    if (const char* skip = env_either("no_proxy", "NO_PROXY"))
        curl.easy_setopt(handle, CURLOPT_NOPROXY, skip);
    return proxy;
}

// libcurl's own text may quote the proxy as it was given ("Unsupported proxy syntax in '...'"),
// whole or cut short, or a part of its user-info that it took for the host or the port. A
// proxy with user-info ("user:password@") may hold a password in any of these, so libcurl's
// text gives way to its fixed description of the code, with the proxy quoted without it.
// A proxy without a scheme is read as an http one.
std::string proxy_safe(std::string message, std::string_view curl_text, std::string_view proxy,
                       std::string_view fixed) {
    if (proxy.find('@') == std::string_view::npos || message != curl_text) return message;
    std::string shown = proxy.find("://") != std::string_view::npos
                            ? without_user_info(proxy)
                            : without_user_info("http://" + std::string(proxy)).substr(7);
    return std::string(fixed) + " (proxy '" + zinth_commons::shortened(shown) + "')";
}

HttpError::Kind classify(const CurlApi& curl, CURLcode code, CURL* handle) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpError::Kind::Connect;
        case CURLE_OPERATION_TIMEDOUT: {
            // Before the request could go out, the connection (TLS and proxy tunnel included)
            // was not made: a connect failure. Afterwards, a stall or the request's limit: a
            // time-out. The pre-transfer time is set, never 0, once the request is about to
            // go out, over a new connection or a kept one (whose connect time stays 0).
            curl_off_t ready_after = 0;
            curl.easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &ready_after);
            return ready_after == 0 ? HttpError::Kind::Connect : HttpError::Kind::Timeout;
        }
        default:
            return HttpError::Kind::Other;
    }
}

const char* method_name(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Post:
            return "POST";
        case Method::Put:
            return "PUT";
        case Method::Patch:
            return "PATCH";
        case Method::Delete:
            break;
    }
    return "DELETE";
}

void set_method(const CurlApi& curl, CURL* handle, const Request& request) {
    switch (request.method) {
        case Method::Get:
            curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
            return;
        case Method::Post:
            curl.easy_setopt(handle, CURLOPT_POST, 1L);
            break;
        case Method::Put:
        case Method::Patch:
            curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method_name(request.method));
            break;
        case Method::Delete:
            curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method_name(request.method));
            if (!request.body) return;
            break;
    }
    // libcurl reads the body where it lies (no copy of a large body): the request outlives the
    // transfer, and the handle is reset before it is used again.
    const std::string_view body = request.body ? std::string_view(*request.body) : "";
    curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
}

std::string duration_text(std::chrono::milliseconds limit) {
    auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

// libcurl says "Operation too slow. Less than 1 bytes/sec transferred ..." for a stall and
// names the elapsed milliseconds for a connect time-out; say plainly which limit ran out. The
// time left to the request (options.timeout) may run out before the connect time-out: that
// names the request's own limit when it is the one that bound it (`request_limit`). The
// total limit keeps libcurl's text ("Operation timed out after ...").
std::string timeout_message(HttpError::Kind kind, const ClientOptions& options,
                            std::optional<std::chrono::milliseconds> request_limit,
                            const std::string& curl_text) {
    if (kind == HttpError::Kind::Connect) {
        if (!options.timeout || options.connect_timeout <= *options.timeout)
            return "no connection within " + duration_text(options.connect_timeout);
        if (request_limit) return "no connection within " + duration_text(*request_limit);
        return "operation timed out";
    }
    if (curl_text.starts_with("Operation too slow"))
        return "no data received for " + std::to_string(options.stall_limit.count()) + " seconds";
    return curl_text;
}

// How far a failed transfer had come: a request libcurl refused to make, a body cut short or
// over its bound, or else the sending and the answer's head.
HttpError::Stage stage_of(CURLcode code, HttpError::Kind kind, const BodySink& body,
                          const HeaderSink& headers) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpError::Stage::Build;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::Stage::Body;
        default:
            break;
    }
    if (body.exceeded) return HttpError::Stage::Body;
    if (kind == HttpError::Kind::Connect || headers.exceeded) return HttpError::Stage::Send;
    return headers.complete ? HttpError::Stage::Body : HttpError::Stage::Send;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A URL handle of libcurl's parser.
class CurlUrl {
  public:
    explicit CurlUrl(const CurlApi& curl) : curl_(curl), url_(curl.url()) {}
    ~CurlUrl() { curl_.url_cleanup(url_); }
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    CURLUcode set(const std::string& url, unsigned flags) {
        return curl_.url_set(url_, CURLUPART_URL, url.c_str(), flags);
    }
    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_.url_get(url_, which, &text, flags) != CURLUE_OK) return std::nullopt;
        std::string copy(text);
        curl_.free(text);
        return copy;
    }

  private:
    const CurlApi& curl_;
    CURLU* url_;
};

}  // namespace

bool valid_header_value(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const Header& h : headers)
        if (iequals(h.name, name)) return std::string_view(h.value);
    return std::nullopt;
}

Client::Client(ClientOptions options) : options_(options) {}

Client::~Client() {
    release();
}

Client::Client(Client&& other) noexcept
    : options_(other.options_),
      curl_(std::exchange(other.curl_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)) {}

Client& Client::operator=(Client&& other) noexcept {
    if (this != &other) {
        release();
        options_ = other.options_;
        curl_ = std::exchange(other.curl_, nullptr);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void Client::release() {
    if (handle_ != nullptr) curl_->easy_cleanup(static_cast<CURL*>(handle_));
    handle_ = nullptr;
}

std::expected<Response, HttpError> Client::send(Request request) {
    return send(std::move(request), options_.max_response_bytes);
}

// `hop` is the request as it goes to each address in turn, changed by the redirects.
std::expected<Response, HttpError> Client::send(Request hop, size_t max_response_bytes) {
    size_t limit = std::min(max_response_bytes, options_.max_response_bytes);
    std::optional<Clock::time_point> deadline;
    std::optional<std::chrono::milliseconds> total = options_.timeout;
    if (hop.timeout && (!total || *hop.timeout < *total)) total = hop.timeout;
    if (total) deadline = Clock::now() + *total;
    if (options_.deadline && (!deadline || *options_.deadline < *deadline)) {
        deadline = options_.deadline;
        total.reset();  // the client's deadline bounds the request, not a limit of its own
    }
    auto redirect_error = [&hop](std::string message) {
        return std::unexpected(HttpError{HttpError::Kind::Other, std::move(message),
                                         HttpError::Stage::Redirect, hop.url});
    };
    for (int redirects = 0;; ++redirects) {
        ClientOptions saved = options_;
        if (deadline) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return std::unexpected(HttpError{HttpError::Kind::Timeout, "operation timed out",
                                                 HttpError::Stage::Send, hop.url});
            options_.timeout = left;
        }
        auto response = send_once(hop, limit, total);
        options_ = saved;
        if (!response) {
            response.error().url = hop.url;
            return response;
        }
        if (!is_redirect(response->status)) return response;
        char* location = nullptr;
        curl_->easy_getinfo(static_cast<CURL*>(handle_), CURLINFO_REDIRECT_URL, &location);
        if (location == nullptr) return response;
        std::string next(location);
        if (redirects == MAX_REDIRECTS)
            return redirect_error("more than " + std::to_string(MAX_REDIRECTS) +
                                  " redirects in a row");
        if (is_downgrade(hop.url, next))
            return redirect_error("refused redirect from https to http (" + shown_url(next) + ")");
        auto from = origin_of(hop.url);
        auto to = origin_of(next);
        if (!to) return response;
        bool same_origin = from && *from == *to;
        // 301 and 302 would go on as a GET, which reads where the request was to change: the
        // server did nothing, and its answer must not pass for the request's own.
        if ((response->status == 301 || response->status == 302) && hop.method != Method::Get) {
            auto refused = redirect_error(
                std::to_string(response->status) + " redirect to " + shown_url(next) +
                " not followed: a " + method_name(hop.method) + " request is not re-sent as a GET");
            refused.error().method_kept = true;
            return refused;
        }
        // 307 and 308 repeat the request as it was; 303 (the server did the work and points at
        // its result) goes on as a GET.
        bool keeps_method = response->status == 307 || response->status == 308;
        if (keeps_method && hop.body && !same_origin) {
            auto refused = redirect_error(std::to_string(response->status) +
                                          " redirect to another origin (" + shown_url(*to) +
                                          ") not followed: the request body stays with its origin");
            refused.error().body_withheld = true;
            return refused;
        }
        if (!keeps_method && hop.method != Method::Get) {
            hop.method = Method::Get;
            hop.body.reset();
            std::erase_if(hop.headers, [](const Header& h) {
                return iequals(h.name, "Content-Type") || iequals(h.name, "Content-Length");
            });
        }
        if (!same_origin) {
            // Credentials stay with the origin they were meant for.
            hop.bearer_token.reset();
            std::erase_if(hop.headers,
                          [](const Header& h) { return iequals(h.name, "Authorization"); });
        }
        hop.url = std::move(next);
    }
}

std::expected<Response, HttpError> Client::send_once(
    const Request& request, size_t limit, std::optional<std::chrono::milliseconds> request_limit) {
    if (handle_ == nullptr) {
        // libcurl is loaded on the first request, never before.
        auto loaded = curl_api();
        if (!loaded) return std::unexpected(loaded.error());
        curl_ = *loaded;
        handle_ = curl_->easy_init();
        if (handle_ == nullptr) return std::unexpected(other_error("failed to initialise libcurl"));
    }
    const CurlApi& curl = *curl_;
    CURL* handle = static_cast<CURL*>(handle_);
    curl.easy_reset(handle);  // keeps the connection cache

    auto header_list = build_header_list(curl, request);
    if (!header_list) return std::unexpected(header_list.error());

    Response response;
    BodySink body{&response.body, limit};
    HeaderSink headers{&response.headers};
    char error_text[CURL_ERROR_SIZE] = {};
    curl.easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // The path goes out as the caller built it: no "." or ".." segment is folded away.
    curl.easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, header_list->get());
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, &headers);
    // An announced length above the bound fails before any of the body is read.
    curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connect_timeout.count()));
    // Less than one byte a second over the whole stall limit: no byte for that long.
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options_.stall_limit.count()));
    // Peer and host-name verification stay at libcurl's defaults (on). The OpenSSL variables
    // that name the default trust store are honoured.
    if (const char* file = env_value("SSL_CERT_FILE"))
        curl.easy_setopt(handle, CURLOPT_CAINFO, file);
    if (const char* dir = env_value("SSL_CERT_DIR")) curl.easy_setopt(handle, CURLOPT_CAPATH, dir);
    const std::string_view proxy = set_proxy(curl, handle, request.url);
    if (options_.timeout)
        curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout->count()));
    set_method(curl, handle, request);

    CURLcode code = curl.easy_perform(handle);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        std::string message = error_text[0] != '\0' ? error_text : curl.easy_strerror(code);
        if (body.exceeded || code == CURLE_FILESIZE_EXCEEDED)
            message = "response body larger than " + std::to_string(limit) + " bytes";
        else if (headers.exceeded)
            message = "response headers larger than " + std::to_string(MAX_HEADER_BYTES) + " bytes";
        HttpError::Kind kind = classify(curl, code, handle);
        if (code == CURLE_OPERATION_TIMEDOUT)
            message = timeout_message(kind, options_, request_limit, message);
        message = proxy_safe(std::move(message), error_text, proxy, curl.easy_strerror(code));
        return std::unexpected(
            HttpError{kind, std::move(message), stage_of(code, kind, body, headers), request.url});
    }
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

std::expected<Response, HttpError> Client::get(std::string url, std::vector<Header> headers,
                                               std::optional<size_t> max_response_bytes) {
    Request request{Method::Get, std::move(url), std::move(headers), std::nullopt, std::nullopt};
    return max_response_bytes ? send(std::move(request), *max_response_bytes)
                              : send(std::move(request));
}

std::expected<Response, HttpError> Client::post_form(std::string url, const FormFields& fields,
                                                     std::vector<Header> headers,
                                                     std::optional<size_t> max_response_bytes) {
    headers.push_back(Header{"Content-Type", "application/x-www-form-urlencoded"});
    Request request{Method::Post, std::move(url), std::move(headers), form_body(fields),
                    std::nullopt};
    return max_response_bytes ? send(std::move(request), *max_response_bytes)
                              : send(std::move(request));
}

std::expected<Response, HttpError> Client::post_json(std::string url, std::string json,
                                                     std::vector<Header> headers) {
    headers.push_back(Header{"Content-Type", "application/json"});
    return send(
        Request{Method::Post, std::move(url), std::move(headers), std::move(json), std::nullopt});
}

std::string form_urlencode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '*' || c == '-' || c == '.' || c == '_';
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0xf];
        }
    }
    return out;
}

std::string form_body(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += form_urlencode(name);
        out += '=';
        out += form_urlencode(value);
    }
    return out;
}

std::expected<void, std::string> check_url(const std::string& url) {
    auto curl = curl_api();
    if (!curl) return std::unexpected(curl.error().message);
    CurlUrl parsed(**curl);
    CURLUcode code = parsed.set(url, CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) return std::unexpected(std::string((*curl)->url_strerror(code)));
    return {};
}

std::optional<std::string> origin_of(const std::string& url) {
    auto curl = curl_api();
    if (!curl) return std::nullopt;
    CurlUrl parsed(**curl);
    if (parsed.set(url, 0) != CURLUE_OK) return std::nullopt;
    auto scheme = parsed.part(CURLUPART_SCHEME);
    auto host = parsed.part(CURLUPART_HOST);
    auto port = parsed.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    if (*scheme != "http" && *scheme != "https") return std::nullopt;
    std::string lower_host = *host;
    for (char& c : lower_host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return *scheme + "://" + lower_host + ":" + *port;
}

// The characters of a URL scheme (RFC 3986), which starts with a letter.
constexpr std::string_view SCHEME_CHARACTERS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";

std::string without_user_info(std::string_view url) {
    const size_t at = url.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    // A password may hold "/", "?", "#", ":" or "@" as typed: the authority is taken to reach
    // the last "@", and a scheme is kept only where the text starts with one.
    const size_t marker = url.find("://");
    const bool scheme =
        marker != std::string_view::npos && marker > 0 &&
        SCHEME_CHARACTERS.substr(0, 52).find(url[0]) != std::string_view::npos &&
        url.substr(0, marker).find_first_not_of(SCHEME_CHARACTERS) == std::string_view::npos;
    return std::string(scheme ? url.substr(0, marker + 3) : "") + std::string(url.substr(at + 1));
}

std::string shown_url(std::string_view url) {
    return zinth_commons::shortened(without_user_info(url));
}

bool is_downgrade(std::string_view from, std::string_view to) {
    return starts_with_scheme(from, "https:") && starts_with_scheme(to, "http:");
}

}  // namespace http
