/*
 * Sends the admin and calculation requests and turns the answers into records or CliError values.
 * The operations named by kind and verb forward to templates, which build an address with path_of,
 * write the body through body_of and hand both to call; call sends through exchange and reads the
 * JSON answer. calculate_single goes to exchange directly and returns the body unread. exchange
 * stores the secrets of the current request in secrets_, and handle_error blanks them out of what
 * it reports, so an error answer must be handled before the same client sends again.
 */
#include "zinthctl/api/client.hpp"

#include <algorithm>

#include "api_types/calculation.hpp"
#include "api_types/records.hpp"
#include "codec/json.hpp"
#include "codec/walk.hpp"
#include "http/url.hpp"
#include "zinth_commons/redaction.hpp"
#include "zinth_commons/try.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/cli/resource_kind.hpp"

namespace zinthctl::api {
namespace {

// Both paths begin with a slash and are appended to the base URL as it stands; nothing here adds
// or collapses slashes at the joint.
constexpr std::string_view ADMIN_PATH = "/api/v1/admin";
constexpr std::string_view CALCULATE_PATH = "/api/v1/calculate/single";
// Also used when the resource is itself a tenant and its name is empty, see path_of.
constexpr std::string_view TENANT_REQUIRED =
    "tenant is required. Use -t/--tenant or set 'defaultTenant' in ~/.zinthctl/config";
constexpr std::string_view NAME_REQUIRED = "resource name is required";

// The text views point at string literals, so reason_phrase can return them without a copy and
// they stay valid for the whole run.
struct Phrase {
    uint16_t status;
    std::string_view text;
};

// The phrases of the HTTP status code registry (RFC 9110 and its successors), reserved and
// obsoleted codes with their registered text.
constexpr Phrase PHRASES[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {306, "(Unused)"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "(Unused)"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended (OBSOLETED)"},
    {511, "Network Authentication Required"},
};

// Changes ASCII letters only and does not depend on the locale; bytes from 0x80 up pass through
// unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// The charset a content type declares, lower-cased, or empty.
std::string declared_charset(std::string_view content_type) {
    // Parameter names and charset names are matched without regard to case, so the whole header
    // value is lowered once, before the search.
    std::string lower_type = lowered(content_type);
    size_t at = lower_type.find("charset=");
    if (at == std::string::npos) return {};
    // Skips the 8 characters of "charset=". The view points into lower_type, so that string has to
    // live until the result is copied out at the end.
    std::string_view value = std::string_view(lower_type).substr(at + 8);
    // With no further parameter find gives npos, and substr then keeps the whole rest.
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Quotes are removed only as a pair, and the size check keeps a lone quote from counting as
    // both. For the value text/plain; charset="ISO-8859-1" ; a=b the steps give "iso-8859-1" with
    // its quotes and a trailing space, then without the space, then iso-8859-1.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Cannot fail, as each Latin-1 byte is the code point of the same number.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Code points 0x80 to 0xFF take two bytes, the top two bits in the first and the low
            // six in the second: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// The body as text by the charset its content type declares (UTF-8 when it declares none or
// one not known here), undecodable bytes replaced.
std::string body_text(const http::Response& response) {
    // A missing header is treated like one that declares no charset.
    std::string charset = declared_charset(response.header("Content-Type").value_or(""));
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "l1")
        return latin1_to_utf8(response.body);
    return zinth_commons::utf8::lossy(response.body);
}

// What the transport was doing when it failed.
std::string_view stage_text(http::HttpError::Stage stage) {
    // Send shares the closing return, which also gives a value outside the named stages a text.
    switch (stage) {
        case http::HttpError::Stage::Build:
            return "builder error";
        case http::HttpError::Stage::Send:
            break;
        case http::HttpError::Stage::Body:
            return "request or response body error";
        case http::HttpError::Stage::Redirect:
            return "error following redirect";
    }
    return "error sending request";
}

// "<stage> for url (...)" with the URL of the failing hop, without any user-info.
CliError transport_failure(const http::HttpError& error, const std::string& url) {
    // Redirects can move the failure to another URL than the one asked for; the error's own URL
    // wins when it has one. The reference is bound to one of the two arguments, so it is valid
    // only while they are.
    const std::string& where = error.url.empty() ? url : error.url;
    std::string text =
        std::string(stage_text(error.stage)) + " for url (" + http::shown_url(where) + ")";
    // The transport's own message is added only when one of these two flags is set; otherwise it
    // is dropped and the stage and URL have to do.
    if (error.body_withheld || error.method_kept) text += ": " + error.message;
    // Kind and stage are carried over unchanged, so that callers can still tell failures apart
    // after the text has been replaced. Blanking out secrets is left to exchange, which knows
    // them.
    return CliError::from_http(http::HttpError{error.kind, std::move(text), error.stage, where});
}

// The text is fixed: neither the place of the fault nor any of the body's content is shown.
CliError decoding_failure() {
    return CliError::http("error decoding response body");
}

// Shared by the failures found before anything is sent: a URL or header value that is refused, and
// a body that can't be written.
CliError builder_failure() {
    return CliError::http("builder error");
}

// The text of every secret inside a value.
template <class T>
std::vector<std::string> secrets_in(const T& value) {
    using zinth_commons::encryption::EncryptedString;
    // Holds copies, so the list stays usable after the request value is gone. Empty secrets are
    // left out, as they have no text to look for.
    std::vector<std::string> secrets;
    auto collect = [&secrets](const EncryptedString& secret) {
        if (!secret.text().empty()) secrets.push_back(secret.text());
    };
    codec::walk<EncryptedString>(value, collect);
    return secrets;
}

// The reader of R's answers: the record's reader, compiled once with its family.
template <class R>
std::optional<codec::ReadError> read_record(codec::ValueRef value, const codec::ReadContext& ctx,
                                            void* out) {
    // The void pointer lets the non-template call serve every record type. It must point to a live
    // R, the same R this reader was made for, since nothing checks the cast.
    return codec::read_into(value, ctx, *static_cast<R*>(out));
}

// The ReadAnswer of an answer that may come without a body, into a std::optional<R>: the
// record, when there is one.
template <class R>
std::optional<codec::ReadError> read_present_answer(codec::ValueRef value,
                                                    const codec::ReadContext& ctx, void* out) {
    // The record is created only when the reader runs. If call returns early on an empty body, the
    // optional stays empty, which is how a caller learns that no record came.
    return codec::read_into(value, ctx, static_cast<std::optional<R>*>(out)->emplace());
}

}  // namespace

// Searches the table in order and gives "UNKNOWN" for a code not listed, such as 299. handle_error
// uses the phrase as the error code when the body brings none.
std::string_view reason_phrase(uint16_t status) {
    for (const Phrase& phrase : PHRASES)
        if (phrase.status == status) return phrase.text;
    return "UNKNOWN";
}

// Looks at the kind as well as the status, so that a failure of another kind is not taken for a
// missing resource.
bool is_not_found(const CliError& error) {
    return error.kind == CliError::Kind::Api && error.status == 404;
}

// The URL and token are stored as given; exchange checks them at each request, so a bad token
// shows up as a failed request, not here.
ZinthClient::ZinthClient(std::string base_url, std::string token, http::Client& http)
    : base_url_(std::move(base_url)), token_(std::move(token)), http_(http) {}

// The path has to bring its own leading slash, as those from path_of do.
std::string ZinthClient::admin_url(const std::string& path) const {
    return base_url_ + std::string(ADMIN_PATH) + path;
}

// Succeeds whenever an answer arrives, whatever its status: callers must check for 2xx themselves.
// A failure means that the request was refused before sending or that the transport failed. The
// checks come first, so a refused request leaves secrets_ as the previous one set it.
Result<http::Response> ZinthClient::exchange(http::Method method, const std::string& url,
                                             std::vector<http::Header> headers,
                                             std::optional<Body> body) {
    if (!http::check_url(url)) return std::unexpected(builder_failure());
    // Unlike the check above, this failure names the URL.
    if (!http::origin_of(url))
        return std::unexpected(
            CliError::http("builder error for url (" + http::shown_url(url) + ")"));
    // The token travels in the request too, so it has to pass the same check as the header values.
    // Content-Type is added later from a constant and needs none.
    if (!http::valid_header_value(token_)) return std::unexpected(builder_failure());
    for (const http::Header& header : headers)
        if (!http::valid_header_value(header.value)) return std::unexpected(builder_failure());

    // The assignment discards the secrets of the previous request. The token is put in for each
    // request, with or without a body.
    secrets_ = {token_};
    http::Request request{method, url, std::move(headers), std::nullopt, token_, REQUEST_TIMEOUT};
    if (body) {
        request.headers.push_back(http::Header{"Content-Type", "application/json"});
        // Only the JSON is moved out of the body; its secrets are still there to be copied on the
        // next line.
        request.body = std::move(body->json);
        secrets_.insert(secrets_.end(), body->secrets.begin(), body->secrets.end());
    }
    // The request is given away here. The failure path below therefore works with url, the
    // caller's string, and with secrets_.
    auto response = http_.send(std::move(request));
    if (!response) {
        // A redirect's target, which the message names, comes from the server as well.
        CliError failure = transport_failure(response.error(), url);
        zinth_commons::redact(failure.message, secrets_);
        return std::unexpected(std::move(failure));
    }
    return std::move(*response);
}

CliError ZinthClient::handle_error(const http::Response& response) const {
    // Clamping before the cast keeps an odd status from wrapping into a plausible one: 70000
    // becomes 65535, where a bare cast would give 4464. Negative values become 0.
    auto status = static_cast<uint16_t>(std::clamp<long>(response.status, 0, UINT16_MAX));
    std::string text = body_text(response);
    std::string code;
    std::string message;
    // A body in the API's error form supplies both code and message. Anything else, such as a
    // proxy's HTML page or an empty body, falls back to the status phrase as the code and the
    // whole text as the message.
    if (auto body = codec::read_json_text<api_types::AdminErrorResponse>(text)) {
        code = std::move(body->error.code);
        message = std::move(body->error.message);
    } else {
        code = std::string(reason_phrase(status));
        message = std::move(text);
    }
    // A server may echo what it was sent; no secret of ours is shown again.
    zinth_commons::redact(code, secrets_);
    zinth_commons::redact(message, secrets_);
    return CliError::api(status, std::move(code), std::move(message));
}

// Takes the writer's result as it is, failure included, so that callers can write a request in one
// expression. A value that could not be written ends as a builder error and no request is made.
Result<ZinthClient::Body> ZinthClient::body_of(
    std::expected<std::string, zinth_commons::encryption::WriteError> json,
    std::vector<std::string> secrets) {
    if (!json) return std::unexpected(builder_failure());
    return Body{std::move(*json), std::move(secrets)};
}

// The part shared by all record types: sends, judges the status and, when a reader is given, fills
// out through it. A null read means that the content of a 2xx answer is ignored, and out may then
// be null as well. On failure out may be partly filled and must not be used.
Result<void> ZinthClient::call(http::Method method, const std::string& path,
                               std::optional<Body> body, const ReadAnswer* read, void* out) {
    auto response = exchange(method, admin_url(path), {}, std::move(body));
    if (!response) return std::unexpected(std::move(response.error()));
    // Anything outside 200 to 299 is an error, including a redirect status that reaches this
    // point.
    if (response->status < 200 || response->status > 299)
        return std::unexpected(handle_error(*response));
    // A deletion's 2xx answer says the resource is gone, with or without a body.
    if (!read || (method == http::Method::Delete && response->body.empty())) return {};
    codec::Document doc;
    codec::TextError text_error;
    // The order matters: the document's root is read only after the text has parsed, as the ||
    // stops at the first failure. The record's reader returns an error or nothing, so a value
    // there means failure. Both cases give the same message, and text_error is not passed on.
    if (!codec::read_json(std::move(response->body), doc, text_error, codec::MAX_DEPTH,
                          read->shape) ||
        read->read(doc.root(), codec::ReadContext{codec::Path::JsonText}, out))
        return std::unexpected(decoding_failure());
    return {};
}

template <class R>
Result<R> ZinthClient::call(http::Method method, const std::string& path,
                            std::optional<Body> body) {
    // One constant per record type pairs the reader with the shape that the parser is given; both
    // must be for the same R as the record below.
    static constexpr ReadAnswer read{&read_record<R>, codec::read_shape_of<R>};
    R record{};
    // Leaves with the error on failure, so a half-read record is never returned.
    ZINTH_TRY(call(method, path, std::move(body), &read, &record));
    return record;
}

// ---- Resources ----------------------------------------------------------------------------

namespace {

using cli::ResourceKind;
using Tenant = ZinthClient::Tenant;

// "/tenants/{tenant}".
std::string tenant_path(std::string_view tenant) {
    return "/" + std::string(cli::row_of(ResourceKind::Tenants).plural) + "/" +
           http::path_segment(tenant);
}

// The path of a kind's collection ("/tenants/{tenant}/data-views", "/tenants"), or of one of
// its resources when a name is given ("/tenants/{tenant}/data-views/{name}", "/tenants/{name}").
// An empty tenant or name would leave an empty segment, the address of a collection: it is
// refused, as is a missing tenant of a tenant-scoped kind. A tenant's own name is a tenant.
Result<std::string> path_of(ResourceKind kind, Tenant tenant,
                            std::optional<std::string_view> name = std::nullopt) {
    // The kind's row decides whether the address starts with a tenant and which plural it uses.
    const cli::ResourceKindRow& row = cli::row_of(kind);
    // A missing tenant and an empty one are treated alike. This check also makes the dereference
    // of tenant below valid.
    if (row.tenant_scoped && tenant.value_or("").empty())
        return std::unexpected(CliError::missing_argument(std::string(TENANT_REQUIRED)));
    if (name && name->empty()) {
        // For a tenant the name is the tenant, so the message asks for that and not for a resource
        // name.
        const std::string_view missing =
            kind == ResourceKind::Tenants ? TENANT_REQUIRED : NAME_REQUIRED;
        return std::unexpected(CliError::missing_argument(std::string(missing)));
    }
    // For a data view "sales" of tenant "acme" this gives "/tenants/acme", then
    // "/tenants/acme/data-views", then "/tenants/acme/data-views/sales". A kind that is not
    // tenant-scoped starts from an empty string, and a tenant passed for it is ignored.
    std::string path = row.tenant_scoped ? tenant_path(*tenant) : std::string();
    path += "/" + http::path_segment(row.plural);
    if (name) path += "/" + http::path_segment(*name);
    return path;
}

// The secrets of a request body of the record's kind.
template <class Record, class Request>
std::vector<std::string> secrets_of(const Request& request) {
    // Decided at compile time: for a kind whose requests hold no secrets the walk is not even
    // instantiated, and only the token is blanked out of messages.
    if constexpr (Resource<Record>::FORM.requests_hold_secrets) {
        return secrets_in(request);
    } else {
        return {};
    }
}

}  // namespace

using http::Method;
using zinth_commons::encryption::checked_write_json;

// The record type alone fixes the kind, and so the address. A missing tenant is reported before
// anything is sent.
template <class Record>
Result<api_types::ListResponse<Record>> ZinthClient::list(Tenant tenant) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(Resource<Record>::KIND, tenant));
    return call<api_types::ListResponse<Record>>(Method::Get, path);
}

// Here the kind is a run-time value and nothing ties it to Row, so the caller must choose a row
// type that fits the kind's answers.
template <class Row>
Result<api_types::ListResponse<Row>> ZinthClient::list_rows(ResourceKind kind, Tenant tenant) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(kind, tenant));
    return call<api_types::ListResponse<Row>>(Method::Get, path);
}
// Row is not written out: it is deduced from the return type, which works because these list types
// are ListResponse of some row. Another row type needs its own line here.
template Result<api_types::TenantRowList> ZinthClient::list_rows(ResourceKind, Tenant);
template Result<api_types::ResourceRowList> ZinthClient::list_rows(ResourceKind, Tenant);

// Passing the name makes path_of refuse an empty one, which would otherwise turn the request into
// a listing of the collection.
template <class Record>
Result<Record> ZinthClient::get(Tenant tenant, std::string_view name) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(Resource<Record>::KIND, tenant, name));
    return call<Record>(Method::Get, path);
}

// Posts to the collection, so the address has no name in it. The path is built first: a missing
// tenant is reported before the body is written.
template <class Record>
Result<Record> ZinthClient::create(Tenant tenant, const CreateOf<Record>& request) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(Resource<Record>::KIND, tenant));
    // JSON and secrets are taken from the same request, so what is blanked out of a message
    // matches what was sent.
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request), secrets_of<Record>(request)));
    return call<Record>(Method::Post, path, std::move(body));
}

template <class Record>
Result<Record> ZinthClient::replace(Tenant tenant, std::string_view name,
                                    const ReplaceOf<Record>& request) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(Resource<Record>::KIND, tenant, name));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request), secrets_of<Record>(request)));
    // The HTTP method comes from the kind's form, since kinds may differ in how they replace a
    // record.
    return call<Record>(Resource<Record>::FORM.replace_method, path, std::move(body));
}

// Reports only success or failure. A kind that answers with the record still has that answer read
// and then dropped, so a body that is present but unreadable is an error for it; for the other
// kinds the body is not looked at.
template <class Record>
Result<void> ZinthClient::remove(Tenant tenant, std::string_view name) {
    if constexpr (Resource<Record>::FORM.delete_answers_record) {
        ZINTH_TRY(remove_answered<Record>(tenant, name));
        return {};
    } else {
        ZINTH_TRY_ASSIGN(const std::string path, path_of(Resource<Record>::KIND, tenant, name));
        // No reader and no target: the 2xx status is the whole answer.
        return call(Method::Delete, path, std::nullopt, nullptr, nullptr);
    }
}

template <class Record>
Result<std::optional<Record>> ZinthClient::remove_answered(Tenant tenant, std::string_view name) {
    // Stops a wrong use at compile time, where otherwise the answer would be read as a record that
    // the kind does not send.
    static_assert(Resource<Record>::FORM.delete_answers_record,
                  "the kind's deletion answers without the record");
    ZINTH_TRY_ASSIGN(const std::string path, path_of(Resource<Record>::KIND, tenant, name));
    // The shape is that of the record itself, not of the optional around it, because the optional
    // exists only on this side.
    static constexpr ReadAnswer read{&read_present_answer<Record>, codec::read_shape_of<Record>};
    // Stays empty when the deletion succeeded without a body; a failed deletion is returned as an
    // error instead.
    std::optional<Record> record;
    ZINTH_TRY(call(Method::Delete, path, std::nullopt, &read, &record));
    return record;
}

// Each kind's operations, compiled here once for every caller.
#define ZINTHCTL_RESOURCE_OPERATIONS(R)                                                        \
    template Result<api_types::ListResponse<R>> ZinthClient::list<R>(Tenant);                  \
    template Result<R> ZinthClient::get<R>(Tenant, std::string_view);                          \
    template Result<R> ZinthClient::create<R>(Tenant, const CreateOf<R>&);                     \
    template Result<R> ZinthClient::replace<R>(Tenant, std::string_view, const ReplaceOf<R>&); \
    template Result<void> ZinthClient::remove<R>(Tenant, std::string_view)
// The templates are defined in this source file, so other files can link only to what is
// instantiated here: a new kind needs its own line.
ZINTHCTL_RESOURCE_OPERATIONS(api_types::TenantResponse);
ZINTHCTL_RESOURCE_OPERATIONS(api_types::DataSourceResponse);
ZINTHCTL_RESOURCE_OPERATIONS(api_types::DataViewResponse);
ZINTHCTL_RESOURCE_OPERATIONS(api_types::OutputResponse);
#undef ZINTHCTL_RESOURCE_OPERATIONS
// And, for each kind whose deletion answers with the record, its deletion that gives it back.
template Result<std::optional<api_types::TenantResponse>>
    ZinthClient::remove_answered<api_types::TenantResponse>(Tenant, std::string_view);

// The operations by kind and verb.
using api_types::DataSourceResponse;
using api_types::DataViewResponse;
using api_types::OutputResponse;
using api_types::TenantResponse;

// Tenants belong to no tenant, so the operations on them pass none.
Result<api_types::TenantListResponse> ZinthClient::list_tenants() {
    return list<TenantResponse>(std::nullopt);
}
// The tenant goes in as the resource name, in the second place; an empty one is refused with the
// message that asks for a tenant.
Result<TenantResponse> ZinthClient::get_tenant(std::string_view tenant) {
    return get<TenantResponse>(std::nullopt, tenant);
}
Result<TenantResponse> ZinthClient::create_tenant(const api_types::CreateTenantRequest& request) {
    return create<TenantResponse>(std::nullopt, request);
}
// Goes through replace like the other kinds; the tenant form supplies the HTTP method.
Result<TenantResponse> ZinthClient::update_tenant(std::string_view tenant,
                                                  const api_types::UpdateTenantRequest& request) {
    return replace<TenantResponse>(std::nullopt, tenant, request);
}
// Unlike the other deletions it hands on the deleted record, or an empty optional when the server
// sent none.
Result<std::optional<TenantResponse>> ZinthClient::delete_tenant(std::string_view tenant) {
    return remove_answered<TenantResponse>(std::nullopt, tenant);
}

// The tenant is a plain view here, so it can't be left out, but it can be empty; path_of refuses
// that before a request is made.
Result<api_types::DataSourceListResponse> ZinthClient::list_data_sources(std::string_view tenant) {
    return list<DataSourceResponse>(tenant);
}
Result<DataSourceResponse> ZinthClient::get_data_source(std::string_view tenant,
                                                        std::string_view name) {
    return get<DataSourceResponse>(tenant, name);
}
Result<DataSourceResponse> ZinthClient::create_data_source(
    std::string_view tenant, const api_types::CreateDataSourceRequest& request) {
    return create<DataSourceResponse>(tenant, request);
}
Result<DataSourceResponse> ZinthClient::replace_data_source(
    std::string_view tenant, std::string_view name,
    const api_types::ReplaceDataSourceRequest& request) {
    return replace<DataSourceResponse>(tenant, name, request);
}
// Whether the answer's body is read depends on the kind's form, see remove.
Result<void> ZinthClient::delete_data_source(std::string_view tenant, std::string_view name) {
    return remove<DataSourceResponse>(tenant, name);
}

Result<api_types::DataViewListResponse> ZinthClient::list_data_views(std::string_view tenant) {
    return list<DataViewResponse>(tenant);
}
Result<DataViewResponse> ZinthClient::get_data_view(std::string_view tenant,
                                                    std::string_view name) {
    return get<DataViewResponse>(tenant, name);
}
// The new view's name is not an argument, as the address is that of the collection.
Result<DataViewResponse> ZinthClient::create_data_view(
    std::string_view tenant, const api_types::CreateDataViewRequest& request) {
    return create<DataViewResponse>(tenant, request);
}
Result<DataViewResponse> ZinthClient::replace_data_view(
    std::string_view tenant, std::string_view name,
    const api_types::ReplaceDataViewRequest& request) {
    return replace<DataViewResponse>(tenant, name, request);
}
Result<void> ZinthClient::delete_data_view(std::string_view tenant, std::string_view name) {
    return remove<DataViewResponse>(tenant, name);
}

Result<api_types::OutputListResponse> ZinthClient::list_outputs(std::string_view tenant) {
    return list<OutputResponse>(tenant);
}
Result<OutputResponse> ZinthClient::get_output(std::string_view tenant, std::string_view name) {
    return get<OutputResponse>(tenant, name);
}
Result<OutputResponse> ZinthClient::create_output(std::string_view tenant,
                                                  const api_types::CreateOutputRequest& request) {
    return create<OutputResponse>(tenant, request);
}
// The name in the address selects the output; nothing here compares it with the content of the
// request.
Result<OutputResponse> ZinthClient::replace_output(std::string_view tenant, std::string_view name,
                                                   const api_types::ReplaceOutputRequest& request) {
    return replace<OutputResponse>(tenant, name, request);
}
Result<void> ZinthClient::delete_output(std::string_view tenant, std::string_view name) {
    return remove<OutputResponse>(tenant, name);
}

// Works for any kind chosen at run time. The suffix goes after the resource's own address, so a
// tenant "acme" gives "/tenants/acme/history", and an empty name is refused first.
Result<api_types::HistoryListResponse> ZinthClient::list_history(Tenant tenant, ResourceKind kind,
                                                                 std::string_view name) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(kind, tenant, name));
    return call<api_types::HistoryListResponse>(Method::Get, path + "/history");
}

// Asks the same address as list_history and differs only in the type the answer is read into.
Result<api_types::HistoryRowList> ZinthClient::list_history_rows(Tenant tenant, ResourceKind kind,
                                                                 std::string_view name) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(kind, tenant, name));
    return call<api_types::HistoryRowList>(Method::Get, path + "/history");
}

// The kind is known only at run time, so the restored record comes back as plain JSON and not as a
// typed record.
Result<api_types::JsonValue> ZinthClient::rollback(Tenant tenant, ResourceKind kind,
                                                   std::string_view name,
                                                   const api_types::Uuid& history_id) {
    ZINTH_TRY_ASSIGN(const std::string path, path_of(kind, tenant, name));
    // The history id travels in the body, not in the address. No secrets are passed along, so only
    // the token is blanked out of an error.
    ZINTH_TRY_ASSIGN(Body body,
                     body_of(checked_write_json(api_types::RollbackRequest{history_id})));
    return call<api_types::JsonValue>(Method::Post, path + "/rollback", std::move(body));
}

// ---- Calculation --------------------------------------------------------------------------

Result<std::string> ZinthClient::calculate_single(
    const api_types::SingleCalculationRequest& request, std::string_view accept,
    std::optional<std::string_view> tenant, size_t size_hint) {
    // A calculation request holds no secret (see write_calculation_json): its body is written
    // in one pass, with none to look for.
    Body body{api_types::write_calculation_json(request, size_hint), {}};
    // The caller picks the answer's format through Accept, which is why the body is returned as it
    // came and not parsed.
    std::vector<http::Header> headers{{"Accept", std::string(accept)}};
    // Without a tenant the header is left out altogether; an empty tenant is not treated as
    // missing here.
    if (tenant) headers.push_back(http::Header{"X-Tenant-Id", std::string(*tenant)});
    // Bypasses call, which would add the admin path and read the answer as JSON. The status check
    // that call does therefore has to be repeated below.
    auto response = exchange(http::Method::Post, base_url_ + std::string(CALCULATE_PATH),
                             std::move(headers), std::move(body));
    if (!response) return std::unexpected(std::move(response.error()));
    if (response->status < 200 || response->status > 299)
        return std::unexpected(handle_error(*response));
    return std::move(response->body);
}

}  // namespace zinthctl::api
