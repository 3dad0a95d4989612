// The client of the engine's administration API and calculation endpoint. It knows nothing
// of contexts or sign-in: it is given a base URL, a bearer token and the command's one HTTP
// client (whose connections later requests reuse), and turns each operation into exactly one
// request: no retry, no cache, no token renewal on 401.
//
// Every value placed into a path fills exactly one percent-encoded segment. A 2xx answer is
// decoded as the expected record; any other status becomes CliError::Api with the server's
// code and message, or the status's reason phrase and the whole body. No secret (the token,
// a connector's secret fields) ever appears in an error text.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_types/calculation.hpp"
#include "api_types/records.hpp"
#include "codec/walk.hpp"
#include "http/client.hpp"
#include "zinth_commons/secret_codec.hpp"
#include "zinthctl/errors.hpp"

namespace zinthctl::api {

template <class T>
using Result = std::expected<T, CliError>;

// Total limit of each request, sending and receiving included; a tighter limit of the HTTP
// client (completion's) holds instead.
inline constexpr std::chrono::milliseconds REQUEST_TIMEOUT{30000};

// Whether the error is the engine's answer 404 Not Found.
bool is_not_found(const CliError& error);

// The standard reason phrase of an HTTP status, or "UNKNOWN".
std::string_view reason_phrase(uint16_t status);

class ZinthClient {
  public:
    // `base_url` without trailing "/" (its creator removes them).
    ZinthClient(std::string base_url, std::string token, http::Client& http);

    const std::string& base_url() const { return base_url_; }
    const std::string& token() const { return token_; }

    Result<api_types::TenantListResponse> list_tenants();
    Result<api_types::TenantResponse> get_tenant(std::string_view tenant);
    Result<api_types::TenantResponse> create_tenant(const api_types::CreateTenantRequest& request);
    Result<api_types::TenantResponse> update_tenant(std::string_view tenant,
                                                    const api_types::UpdateTenantRequest& request);
    // The server answers with the deleted tenant's record.
    Result<api_types::TenantResponse> delete_tenant(std::string_view tenant);

    Result<api_types::DataSourceListResponse> list_data_sources(std::string_view tenant);
    Result<api_types::DataSourceResponse> get_data_source(std::string_view tenant,
                                                          std::string_view name);
    Result<api_types::DataSourceResponse> create_data_source(
        std::string_view tenant, const api_types::CreateDataSourceRequest& request);
    Result<api_types::DataSourceResponse> replace_data_source(
        std::string_view tenant, std::string_view name,
        const api_types::ReplaceDataSourceRequest& request);
    Result<void> delete_data_source(std::string_view tenant, std::string_view name);

    Result<api_types::DataViewListResponse> list_data_views(std::string_view tenant);
    Result<api_types::DataViewResponse> get_data_view(std::string_view tenant,
                                                      std::string_view name);
    Result<api_types::DataViewResponse> create_data_view(
        std::string_view tenant, const api_types::CreateDataViewRequest& request);
    Result<api_types::DataViewResponse> replace_data_view(
        std::string_view tenant, std::string_view name,
        const api_types::ReplaceDataViewRequest& request);
    Result<void> delete_data_view(std::string_view tenant, std::string_view name);

    Result<api_types::OutputListResponse> list_outputs(std::string_view tenant);
    Result<api_types::OutputResponse> get_output(std::string_view tenant, std::string_view name);
    Result<api_types::OutputResponse> create_output(std::string_view tenant,
                                                    const api_types::CreateOutputRequest& request);
    Result<api_types::OutputResponse> replace_output(
        std::string_view tenant, std::string_view name,
        const api_types::ReplaceOutputRequest& request);
    Result<void> delete_output(std::string_view tenant, std::string_view name);

    // `kind` is the path word of the resource kind: "data-sources", "data-views", "outputs".
    Result<api_types::HistoryListResponse> list_history(std::string_view tenant,
                                                        std::string_view kind,
                                                        std::string_view name);
    // Any JSON value the server answers with.
    Result<api_types::JsonValue> rollback(std::string_view tenant, std::string_view kind,
                                          std::string_view name, const api_types::Uuid& history_id);

    // POSTs the request to the calculation endpoint with this Accept value and, when given,
    // "X-Tenant-Id"; a 2xx body comes back as its bytes, unchanged. `size_hint`: the size of
    // the text the request was read from, if known (see api_types::write_calculation_json).
    Result<std::string> calculate_single(const api_types::SingleCalculationRequest& request,
                                         std::string_view accept,
                                         std::optional<std::string_view> tenant,
                                         size_t size_hint = 0);

    // The generic road of the administration operations; `path` is below /api/v1/admin.
    template <class R>
    Result<R> get_json(const std::string& path);
    template <class R, class B>
    Result<R> post_json(const std::string& path, const B& body);
    template <class R, class B>
    Result<R> put_json(const std::string& path, const B& body);
    Result<void> delete_empty(const std::string& path);

    // A 2xx answer decoded as R, anything else through handle_error.
    template <class R>
    Result<R> handle_response(const http::Response& response) const;
    // The CliError::Api of an answer outside 2xx.
    CliError handle_error(const http::Response& response) const;

  private:
    struct Body {
        std::string json;
        std::vector<std::string> secrets;  // kept out of error texts
    };

    template <class B>
    Result<Body> body_of(const B& body) const;
    template <class R, class B>
    Result<R> send_json(http::Method method, const std::string& path, const B& body);
    // Sends one request after checking what can be checked without the network; the secrets
    // of its body join the token in being kept out of error texts.
    Result<http::Response> exchange(http::Method method, const std::string& url,
                                    std::vector<http::Header> headers, std::optional<Body> body);
    Result<void> require(std::string_view tenant, std::optional<std::string_view> name) const;
    std::string admin_url(const std::string& path) const;
    template <class R>
    Result<R> decode(const std::string& body) const;

    std::string base_url_;
    std::string token_;
    http::Client& http_;
    std::vector<std::string> secrets_;  // of the request under way
};

// ---- Templates -------------------------------------------------------------------------

CliError decoding_failure();
CliError builder_failure();

template <class B>
Result<ZinthClient::Body> ZinthClient::body_of(const B& body) const {
    using zinth_commons::encryption::EncryptedString;
    auto json = zinth_commons::encryption::checked_write_json(body);
    if (!json) return std::unexpected(builder_failure());
    Body out{std::move(*json), {}};
    auto collect = [&out](const EncryptedString& secret) {
        if (!secret.text().empty()) out.secrets.push_back(secret.text());
    };
    codec::walk<EncryptedString>(body, collect);
    return out;
}

template <class R>
Result<R> ZinthClient::decode(const std::string& body) const {
    auto record = codec::read_json_text<R>(body);
    if (!record) return std::unexpected(decoding_failure());
    return std::move(*record);
}

template <class R>
Result<R> ZinthClient::handle_response(const http::Response& response) const {
    if (response.status < 200 || response.status > 299)
        return std::unexpected(handle_error(response));
    return decode<R>(response.body);
}

template <class R>
Result<R> ZinthClient::get_json(const std::string& path) {
    auto response = exchange(http::Method::Get, admin_url(path), {}, std::nullopt);
    if (!response) return std::unexpected(std::move(response.error()));
    return handle_response<R>(*response);
}

template <class R, class B>
Result<R> ZinthClient::send_json(http::Method method, const std::string& path, const B& body) {
    auto written = body_of(body);
    if (!written) return std::unexpected(std::move(written.error()));
    auto response = exchange(method, admin_url(path), {}, std::move(*written));
    if (!response) return std::unexpected(std::move(response.error()));
    return handle_response<R>(*response);
}

template <class R, class B>
Result<R> ZinthClient::post_json(const std::string& path, const B& body) {
    return send_json<R>(http::Method::Post, path, body);
}

template <class R, class B>
Result<R> ZinthClient::put_json(const std::string& path, const B& body) {
    return send_json<R>(http::Method::Put, path, body);
}

}  // namespace zinthctl::api
