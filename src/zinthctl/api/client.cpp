#include "zinthctl/api/client.hpp"

#include <algorithm>

#include "api_types/calculation.hpp"
#include "api_types/records.hpp"
#include "codec/json.hpp"
#include "codec/walk.hpp"
#include "http/url.hpp"
#include "zinth_commons/try.hpp"
#include "zinth_commons/utf8.hpp"
#include "zinthctl/cli/resource_kind.hpp"

namespace zinthctl::api {
namespace {

constexpr std::string_view ADMIN_PATH = "/api/v1/admin";
constexpr std::string_view CALCULATE_PATH = "/api/v1/calculate/single";
constexpr std::string_view REDACTED = "[redacted]";
constexpr std::string_view TENANT_REQUIRED =
    "tenant is required. Use -t/--tenant or set 'defaultTenant' in ~/.zinthctl/config";
constexpr std::string_view NAME_REQUIRED = "resource name is required";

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
    std::string lower_type = lowered(content_type);
    size_t at = lower_type.find("charset=");
    if (at == std::string::npos) return {};
    std::string_view value = std::string_view(lower_type).substr(at + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// The body as text by the charset its content type declares (UTF-8 when it declares none or
// one not known here), undecodable bytes replaced.
std::string body_text(const http::Response& response) {
    std::string charset = declared_charset(response.header("Content-Type").value_or(""));
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "l1")
        return latin1_to_utf8(response.body);
    return zinth_commons::utf8::lossy(response.body);
}

// The JSON string content of `text`, as a JSON writer escapes it.
std::string json_escaped(std::string_view text) {
    std::string quoted;
    codec::append_quoted(quoted, text);
    return quoted.substr(1, quoted.size() - 2);
}

// Every form in which a secret may come back: as sent, JSON-escaped (a request body echoed
// inside an answer) and escaped twice (that echo quoted once more). The longest go first,
// so no shorter form splits a longer one.
std::vector<std::string> secret_forms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        std::string once = json_escaped(secret);
        std::string twice = json_escaped(once);
        forms.push_back(secret);
        forms.push_back(std::move(once));
        forms.push_back(std::move(twice));
    }
    std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

void redact(std::string& text, const std::vector<std::string>& secrets) {
    for (const std::string& form : secret_forms(secrets)) {
        for (size_t at = text.find(form); at != std::string::npos;
             at = text.find(form, at + REDACTED.size()))
            text.replace(at, form.size(), REDACTED);
    }
}

// What the transport was doing when it failed.
std::string_view stage_text(http::HttpError::Stage stage) {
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
    const std::string& where = error.url.empty() ? url : error.url;
    std::string text =
        std::string(stage_text(error.stage)) + " for url (" + http::shown_url(where) + ")";
    if (error.body_withheld) text += ": " + error.message;
    return CliError::from_http(http::HttpError{error.kind, std::move(text), error.stage, where});
}

CliError decoding_failure() {
    return CliError::http("error decoding response body");
}

CliError builder_failure() {
    return CliError::http("builder error");
}

// The text of every secret inside a connector configuration. Of the request bodies only
// connector configurations hold secrets.
template <class Config>
std::vector<std::string> secrets_in(const Config& config) {
    using zinth_commons::encryption::EncryptedString;
    std::vector<std::string> secrets;
    auto collect = [&secrets](const EncryptedString& secret) {
        if (!secret.text().empty()) secrets.push_back(secret.text());
    };
    codec::walk<EncryptedString>(config, collect);
    return secrets;
}

// The ReadAnswer of R: the record's reader, compiled once with its family.
template <class R>
std::optional<codec::ReadError> read_answer(codec::ValueRef value, const codec::ReadContext& ctx,
                                            void* out) {
    return codec::read_into(value, ctx, *static_cast<R*>(out));
}

}  // namespace

std::string_view reason_phrase(uint16_t status) {
    for (const Phrase& phrase : PHRASES)
        if (phrase.status == status) return phrase.text;
    return "UNKNOWN";
}

bool is_not_found(const CliError& error) {
    return error.kind == CliError::Kind::Api && error.status == 404;
}

ZinthClient::ZinthClient(std::string base_url, std::string token, http::Client& http)
    : base_url_(std::move(base_url)), token_(std::move(token)), http_(http) {}

std::string ZinthClient::admin_url(const std::string& path) const {
    return base_url_ + std::string(ADMIN_PATH) + path;
}

Result<void> ZinthClient::require(std::string_view tenant,
                                  std::optional<std::string_view> name) const {
    // An empty value would leave an empty segment, the address of a collection.
    if (tenant.empty())
        return std::unexpected(CliError::missing_argument(std::string(TENANT_REQUIRED)));
    if (name && name->empty())
        return std::unexpected(CliError::missing_argument(std::string(NAME_REQUIRED)));
    return {};
}

Result<http::Response> ZinthClient::exchange(http::Method method, const std::string& url,
                                             std::vector<http::Header> headers,
                                             std::optional<Body> body) {
    if (!http::check_url(url)) return std::unexpected(builder_failure());
    if (!http::origin_of(url))
        return std::unexpected(
            CliError::http("builder error for url (" + http::shown_url(url) + ")"));
    if (!http::valid_header_value(token_)) return std::unexpected(builder_failure());
    for (const http::Header& header : headers)
        if (!http::valid_header_value(header.value)) return std::unexpected(builder_failure());

    secrets_ = {token_};
    http::Request request{method, url, std::move(headers), std::nullopt, token_, REQUEST_TIMEOUT};
    if (body) {
        request.headers.push_back(http::Header{"Content-Type", "application/json"});
        request.body = std::move(body->json);
        secrets_.insert(secrets_.end(), body->secrets.begin(), body->secrets.end());
    }
    auto response = http_.send(std::move(request));
    if (!response) return std::unexpected(transport_failure(response.error(), url));
    return std::move(*response);
}

CliError ZinthClient::handle_error(const http::Response& response) const {
    auto status = static_cast<uint16_t>(std::clamp<long>(response.status, 0, UINT16_MAX));
    std::string text = body_text(response);
    std::string code;
    std::string message;
    if (auto body = codec::read_json_text<api_types::AdminErrorResponse>(text)) {
        code = std::move(body->error.code);
        message = std::move(body->error.message);
    } else {
        code = std::string(reason_phrase(status));
        message = std::move(text);
    }
    // A server may echo what it was sent; no secret of ours is shown again.
    redact(code, secrets_);
    redact(message, secrets_);
    return CliError::api(status, std::move(code), std::move(message));
}

Result<ZinthClient::Body> ZinthClient::body_of(
    std::expected<std::string, zinth_commons::encryption::WriteError> json,
    std::vector<std::string> secrets) {
    if (!json) return std::unexpected(builder_failure());
    return Body{std::move(*json), std::move(secrets)};
}

Result<void> ZinthClient::call(http::Method method, const std::string& path,
                               std::optional<Body> body, ReadAnswer read, void* out) {
    auto response = exchange(method, admin_url(path), {}, std::move(body));
    if (!response) return std::unexpected(std::move(response.error()));
    if (response->status < 200 || response->status > 299)
        return std::unexpected(handle_error(*response));
    if (!read) return {};
    codec::Document doc;
    codec::TextError text_error;
    if (!codec::read_json(std::move(response->body), doc, text_error) ||
        read(doc.root(), codec::ReadContext{codec::Path::JsonText}, out))
        return std::unexpected(decoding_failure());
    return {};
}

template <class R>
Result<R> ZinthClient::call(http::Method method, const std::string& path,
                            std::optional<Body> body) {
    R record{};
    ZINTH_TRY(call(method, path, std::move(body), &read_answer<R>, &record));
    return record;
}

// ---- Tenants ------------------------------------------------------------------------------

namespace {

using cli::kind_path;
using cli::ResourceKind;

constexpr std::string_view TENANTS = kind_path(ResourceKind::Tenants);
constexpr std::string_view DATA_SOURCES = kind_path(ResourceKind::DataSources);
constexpr std::string_view DATA_VIEWS = kind_path(ResourceKind::DataViews);
constexpr std::string_view OUTPUTS = kind_path(ResourceKind::Outputs);

// "/tenants"
std::string tenants_path() {
    return "/" + std::string(TENANTS);
}

// "/tenants/{tenant}"
std::string tenant_path(std::string_view tenant) {
    return tenants_path() + "/" + http::path_segment(tenant);
}

}  // namespace

using http::Method;
using zinth_commons::encryption::checked_write_json;

Result<api_types::TenantListResponse> ZinthClient::list_tenants() {
    return call<api_types::TenantListResponse>(Method::Get, tenants_path());
}

Result<api_types::TenantResponse> ZinthClient::get_tenant(std::string_view tenant) {
    ZINTH_TRY(require(tenant, std::nullopt));
    return call<api_types::TenantResponse>(Method::Get, tenant_path(tenant));
}

Result<api_types::TenantResponse> ZinthClient::create_tenant(
    const api_types::CreateTenantRequest& request) {
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request)));
    return call<api_types::TenantResponse>(Method::Post, tenants_path(), std::move(body));
}

Result<api_types::TenantResponse> ZinthClient::update_tenant(
    std::string_view tenant, const api_types::UpdateTenantRequest& request) {
    ZINTH_TRY(require(tenant, std::nullopt));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request)));
    return call<api_types::TenantResponse>(Method::Patch, tenant_path(tenant), std::move(body));
}

Result<api_types::TenantResponse> ZinthClient::delete_tenant(std::string_view tenant) {
    ZINTH_TRY(require(tenant, std::nullopt));
    return call<api_types::TenantResponse>(Method::Delete, tenant_path(tenant));
}

// ---- Resources of a tenant ----------------------------------------------------------------

namespace {

std::string collection_path(std::string_view tenant, std::string_view kind) {
    return tenant_path(tenant) + "/" + http::path_segment(kind);
}

std::string item_path(std::string_view tenant, std::string_view kind, std::string_view name) {
    return collection_path(tenant, kind) + "/" + http::path_segment(name);
}

}  // namespace

Result<api_types::DataSourceListResponse> ZinthClient::list_data_sources(std::string_view tenant) {
    ZINTH_TRY(require(tenant, std::nullopt));
    return call<api_types::DataSourceListResponse>(Method::Get,
                                                   collection_path(tenant, DATA_SOURCES));
}

Result<api_types::DataSourceResponse> ZinthClient::get_data_source(std::string_view tenant,
                                                                   std::string_view name) {
    ZINTH_TRY(require(tenant, name));
    return call<api_types::DataSourceResponse>(Method::Get, item_path(tenant, DATA_SOURCES, name));
}

Result<api_types::DataSourceResponse> ZinthClient::create_data_source(
    std::string_view tenant, const api_types::CreateDataSourceRequest& request) {
    ZINTH_TRY(require(tenant, std::nullopt));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request), secrets_in(request.config)));
    return call<api_types::DataSourceResponse>(Method::Post, collection_path(tenant, DATA_SOURCES),
                                               std::move(body));
}

Result<api_types::DataSourceResponse> ZinthClient::replace_data_source(
    std::string_view tenant, std::string_view name,
    const api_types::ReplaceDataSourceRequest& request) {
    ZINTH_TRY(require(tenant, name));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request), secrets_in(request.config)));
    return call<api_types::DataSourceResponse>(Method::Put, item_path(tenant, DATA_SOURCES, name),
                                               std::move(body));
}

Result<void> ZinthClient::delete_data_source(std::string_view tenant, std::string_view name) {
    ZINTH_TRY(require(tenant, name));
    return call(Method::Delete, item_path(tenant, DATA_SOURCES, name), std::nullopt, nullptr,
                nullptr);
}

Result<api_types::DataViewListResponse> ZinthClient::list_data_views(std::string_view tenant) {
    ZINTH_TRY(require(tenant, std::nullopt));
    return call<api_types::DataViewListResponse>(Method::Get, collection_path(tenant, DATA_VIEWS));
}

Result<api_types::DataViewResponse> ZinthClient::get_data_view(std::string_view tenant,
                                                               std::string_view name) {
    ZINTH_TRY(require(tenant, name));
    return call<api_types::DataViewResponse>(Method::Get, item_path(tenant, DATA_VIEWS, name));
}

Result<api_types::DataViewResponse> ZinthClient::create_data_view(
    std::string_view tenant, const api_types::CreateDataViewRequest& request) {
    ZINTH_TRY(require(tenant, std::nullopt));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request)));
    return call<api_types::DataViewResponse>(Method::Post, collection_path(tenant, DATA_VIEWS),
                                             std::move(body));
}

Result<api_types::DataViewResponse> ZinthClient::replace_data_view(
    std::string_view tenant, std::string_view name,
    const api_types::ReplaceDataViewRequest& request) {
    ZINTH_TRY(require(tenant, name));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request)));
    return call<api_types::DataViewResponse>(Method::Put, item_path(tenant, DATA_VIEWS, name),
                                             std::move(body));
}

Result<void> ZinthClient::delete_data_view(std::string_view tenant, std::string_view name) {
    ZINTH_TRY(require(tenant, name));
    return call(Method::Delete, item_path(tenant, DATA_VIEWS, name), std::nullopt, nullptr,
                nullptr);
}

Result<api_types::OutputListResponse> ZinthClient::list_outputs(std::string_view tenant) {
    ZINTH_TRY(require(tenant, std::nullopt));
    return call<api_types::OutputListResponse>(Method::Get, collection_path(tenant, OUTPUTS));
}

Result<api_types::OutputResponse> ZinthClient::get_output(std::string_view tenant,
                                                          std::string_view name) {
    ZINTH_TRY(require(tenant, name));
    return call<api_types::OutputResponse>(Method::Get, item_path(tenant, OUTPUTS, name));
}

Result<api_types::OutputResponse> ZinthClient::create_output(
    std::string_view tenant, const api_types::CreateOutputRequest& request) {
    ZINTH_TRY(require(tenant, std::nullopt));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request), secrets_in(request.config)));
    return call<api_types::OutputResponse>(Method::Post, collection_path(tenant, OUTPUTS),
                                           std::move(body));
}

Result<api_types::OutputResponse> ZinthClient::replace_output(
    std::string_view tenant, std::string_view name,
    const api_types::ReplaceOutputRequest& request) {
    ZINTH_TRY(require(tenant, name));
    ZINTH_TRY_ASSIGN(Body body, body_of(checked_write_json(request), secrets_in(request.config)));
    return call<api_types::OutputResponse>(Method::Put, item_path(tenant, OUTPUTS, name),
                                           std::move(body));
}

Result<void> ZinthClient::delete_output(std::string_view tenant, std::string_view name) {
    ZINTH_TRY(require(tenant, name));
    return call(Method::Delete, item_path(tenant, OUTPUTS, name), std::nullopt, nullptr, nullptr);
}

Result<api_types::HistoryListResponse> ZinthClient::list_history(std::string_view tenant,
                                                                 std::string_view kind,
                                                                 std::string_view name) {
    ZINTH_TRY(require(tenant, name));
    return call<api_types::HistoryListResponse>(Method::Get,
                                                item_path(tenant, kind, name) + "/history");
}

Result<api_types::JsonValue> ZinthClient::rollback(std::string_view tenant, std::string_view kind,
                                                   std::string_view name,
                                                   const api_types::Uuid& history_id) {
    ZINTH_TRY(require(tenant, name));
    ZINTH_TRY_ASSIGN(Body body,
                     body_of(checked_write_json(api_types::RollbackRequest{history_id})));
    return call<api_types::JsonValue>(Method::Post, item_path(tenant, kind, name) + "/rollback",
                                      std::move(body));
}

// ---- Calculation --------------------------------------------------------------------------

Result<std::string> ZinthClient::calculate_single(
    const api_types::SingleCalculationRequest& request, std::string_view accept,
    std::optional<std::string_view> tenant, size_t size_hint) {
    // A calculation request holds no secret (see write_calculation_json): its body is written
    // in one pass, with none to look for.
    Body body{api_types::write_calculation_json(request, size_hint), {}};
    std::vector<http::Header> headers{{"Accept", std::string(accept)}};
    if (tenant) headers.push_back(http::Header{"X-Tenant-Id", std::string(*tenant)});
    auto response = exchange(http::Method::Post, base_url_ + std::string(CALCULATE_PATH),
                             std::move(headers), std::move(body));
    if (!response) return std::unexpected(std::move(response.error()));
    if (response->status < 200 || response->status > 299)
        return std::unexpected(handle_error(*response));
    return std::move(response->body);
}

}  // namespace zinthctl::api
