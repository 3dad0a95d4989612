// The client of the engine's administration API and calculation endpoint. It knows nothing
// of contexts or sign-in: it is given a base URL, a bearer token and the command's one HTTP
// client (whose connections later requests reuse), and turns each operation into exactly one
// request: no retry, no cache, no token renewal on 401.
//
// Every value placed into a path fills exactly one percent-encoded segment. A 2xx answer is
// decoded as the expected record; any other status becomes CliError::Api with the server's
// code and message, or the status's reason phrase and the whole body. No secret (the token,
// a connector's secret fields) ever appears in an error text: one repeated as sent or in the
// program's own JSON escaping is replaced where it stands, and a server text that repeats one
// in another form (other JSON escapes, HTML character references, percent-encoding, one
// inside another) is withheld whole.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_types/declarations.hpp"
#include "http/client.hpp"
#include "zinth_commons/secret_codec.hpp"
#include "zinthctl/api/resources.hpp"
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

    // The operations on the resources of one kind, named by its record (see resources.hpp).
    // `tenant` is the owning tenant of a tenant-scoped kind, required there; tenants
    // themselves live in none, and their `name` is the tenant. An empty tenant or name is
    // refused before any request.
    using Tenant = std::optional<std::string_view>;

    // GET the kind's collection: the whole envelope, as the server sent it.
    template <class Record>
    Result<api_types::ListResponse<Record>> list(Tenant tenant);
    // GET the kind's collection with each item read as Row, a record of the keys a table prints
    // (api_types::TenantRow for tenants, api_types::ResourceRow for the others): what the
    // items hold besides is skipped unread.
    template <class Row>
    Result<api_types::ListResponse<Row>> list_rows(cli::ResourceKind kind, Tenant tenant);
    // GET one resource.
    template <class Record>
    Result<Record> get(Tenant tenant, std::string_view name);
    // POST a new resource to the collection.
    template <class Record>
    Result<Record> create(Tenant tenant, const CreateOf<Record>& request);
    // PUT (for tenants PATCH) one resource.
    template <class Record>
    Result<Record> replace(Tenant tenant, std::string_view name, const ReplaceOf<Record>& request);
    // DELETE one resource; any 2xx answer will do, but where the kind's deletion answers with
    // the record, a body must be that record (read by remove_answered, then dropped).
    template <class Record>
    Result<void> remove(Tenant tenant, std::string_view name);
    // DELETE one resource of a kind whose deletion answers with the record: that record when
    // the answer has a body, which must be it; none when it has no body, a deletion too.
    template <class Record>
    Result<std::optional<Record>> remove_answered(Tenant tenant, std::string_view name);

    // The operations by kind and verb, each a thin layer over the one above for its record.
    Result<api_types::TenantListResponse> list_tenants();
    Result<api_types::TenantResponse> get_tenant(std::string_view tenant);
    Result<api_types::TenantResponse> create_tenant(const api_types::CreateTenantRequest& request);
    Result<api_types::TenantResponse> update_tenant(std::string_view tenant,
                                                    const api_types::UpdateTenantRequest& request);
    Result<std::optional<api_types::TenantResponse>> delete_tenant(std::string_view tenant);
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

    // The change history of a resource of a kind that keeps one (its path segment is the
    // kind's word).
    Result<api_types::HistoryListResponse> list_history(Tenant tenant, cli::ResourceKind kind,
                                                        std::string_view name);
    // The same, each entry read as the row of the history table (values skipped unread).
    Result<api_types::HistoryRowList> list_history_rows(Tenant tenant, cli::ResourceKind kind,
                                                        std::string_view name);
    // Restores a resource to an entry of its history; any JSON value the server answers with.
    Result<api_types::JsonValue> rollback(Tenant tenant, cli::ResourceKind kind,
                                          std::string_view name, const api_types::Uuid& history_id);

    // POSTs the request to the calculation endpoint with this Accept value and, when given,
    // "X-Tenant-Id"; a 2xx body comes back as its bytes, unchanged. `size_hint`: the size of
    // the text the request was read from, if known (see api_types::write_calculation_json).
    Result<std::string> calculate_single(const api_types::SingleCalculationRequest& request,
                                         std::string_view accept,
                                         std::optional<std::string_view> tenant,
                                         size_t size_hint = 0);

  private:
    struct Body {
        std::string json;
        std::vector<std::string> secrets;  // kept out of error texts
    };
    // Reads an answer's root value into the record at `out`; `shape` tells the JSON reader what
    // of the answer that record reads.
    struct ReadAnswer {
        std::optional<codec::ReadError> (*read)(codec::ValueRef value,
                                                const codec::ReadContext& ctx, void* out);
        const codec::ReadShape* shape;
    };

    // A request body: its JSON and the secrets it holds, or "builder error" when a secret
    // could not be written.
    static Result<Body> body_of(
        std::expected<std::string, zinth_commons::encryption::WriteError> json,
        std::vector<std::string> secrets = {});
    // One administration request, `path` below /api/v1/admin. A 2xx answer is read by `read`
    // into `out` (without a reader its body is dropped; a DELETE's answer without a body
    // leaves `out` as it was), anything else through handle_error.
    Result<void> call(http::Method method, const std::string& path, std::optional<Body> body,
                      const ReadAnswer* read, void* out);
    // The same, its 2xx answer read as R (defined in client.cpp, the one unit that calls it).
    template <class R>
    Result<R> call(http::Method method, const std::string& path,
                   std::optional<Body> body = std::nullopt);
    // Sends one request after checking what can be checked without the network; the secrets
    // of its body join the token in being kept out of error texts.
    Result<http::Response> exchange(http::Method method, const std::string& url,
                                    std::vector<http::Header> headers, std::optional<Body> body);
    // The CliError::Api of an answer outside 2xx.
    CliError handle_error(const http::Response& response) const;
    std::string admin_url(const std::string& path) const;

    std::string base_url_;
    std::string token_;
    http::Client& http_;
    std::vector<std::string> secrets_;  // of the request under way
};

}  // namespace zinthctl::api
