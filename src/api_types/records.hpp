// The records of the administration API: resource records and list envelopes read from
// answers, request bodies, and the error body. Each is declared once on the codec; from that
// declaration come its reader (keyed or positional, unknown keys skipped, duplicate and
// missing fields reported) and its writers:
//
//   codec::read_json_text<TenantResponse>(body)               // an answer's text
//   zinth_commons::encryption::checked_write_json(request)     // a request body
//   zinth_commons::encryption::checked_write_json_pretty(rec)  // printed JSON
//   zinth_commons::encryption::checked_write_yaml(rec)         // printed YAML
//
// The checked writers carry the failure of a connector secret's writer; records without
// a connector may also go through codec::write_json / write_json_pretty / write_yaml.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api_types/values.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "connector_config/config_models.hpp"
#include "zinth_client/data_view.hpp"
#include "zinth_client/json_value.hpp"

namespace api_types {

using zinth_client::DataViewDefinition;
using zinth_client::JsonValue;
using zinth_config::config_models::Output;
using zinth_config::config_models::PythonConnector;

// Resource records, as the server answers them.

struct TenantResponse {
    std::string name;
    std::string display_name;
    bool active = false;
    Timestamp created_at;
    Timestamp updated_at;
    std::string created_by;
    std::string updated_by;
};

struct DataSourceResponse {
    std::string name;
    std::string tenant;
    PythonConnector config{PythonConnector::Postgres{}};
    Timestamp created_at;
    Timestamp updated_at;
    std::string created_by;
    std::string updated_by;
};

struct DataViewResponse {
    std::string name;
    std::string tenant;
    DataViewDefinition definition;
    Timestamp created_at;
    Timestamp updated_at;
    std::string created_by;
    std::string updated_by;
};

struct OutputResponse {
    std::string name;
    std::string tenant;
    Output config{Output::Snowflake{}};
    Timestamp created_at;
    Timestamp updated_at;
    std::string created_by;
    std::string updated_by;
};

// One change of a resource. The old and new values are the server's, kept unaltered; a
// null and a missing key both read as none.
struct HistoryEntryResponse {
    Uuid id;
    std::string operation;
    std::optional<JsonValue> old_value;
    std::optional<JsonValue> new_value;
    std::string changed_by;
    Timestamp created_at;
};

// A list answer: the items and the server's count, which is never compared with them.
template <class T>
struct ListResponse {
    std::vector<T> items;
    uint64_t total_count = 0;
};

using TenantListResponse = ListResponse<TenantResponse>;
using DataSourceListResponse = ListResponse<DataSourceResponse>;
using DataViewListResponse = ListResponse<DataViewResponse>;
using OutputListResponse = ListResponse<OutputResponse>;
using HistoryListResponse = ListResponse<HistoryEntryResponse>;

// Request bodies: every key is always written, in declaration order.

struct CreateTenantRequest {
    std::string name;
    std::string display_name;
};

// Absent values are written as null.
struct UpdateTenantRequest {
    std::optional<std::string> display_name;
    std::optional<bool> active;
};

struct CreateDataSourceRequest {
    std::string name;
    PythonConnector config{PythonConnector::Postgres{}};
};

struct ReplaceDataSourceRequest {
    PythonConnector config{PythonConnector::Postgres{}};
};

struct CreateDataViewRequest {
    std::string name;
    DataViewDefinition definition;
};

struct ReplaceDataViewRequest {
    DataViewDefinition definition;
};

struct CreateOutputRequest {
    std::string name;
    Output config{Output::Snowflake{}};
};

struct ReplaceOutputRequest {
    Output config{Output::Snowflake{}};
};

struct RollbackRequest {
    Uuid history_id;
};

// The error body of every answer outside 2xx: {"error": {"code", "message", "details"}}.
// The details are read (a repeated key still makes the body unreadable) and never shown.
struct AdminErrorDetail {
    std::string code;
    std::string message;
    std::optional<JsonValue> details;
};

struct AdminErrorResponse {
    AdminErrorDetail error;
};

}  // namespace api_types

namespace api_types::detail {

template <class T, codec::Name EnvelopeName>
using Envelope =
    codec::Record<ListResponse<T>, EnvelopeName, codec::F<"items", &ListResponse<T>::items>,
                  codec::F<"totalCount", &ListResponse<T>::total_count>>;

// The four resource records share every key but the third.
template <class T, codec::Name RecordName, codec::Name ThirdKey, auto Third>
using Resource =
    codec::Record<T, RecordName, codec::F<"name", &T::name>, codec::F<"tenant", &T::tenant>,
                  codec::F<ThirdKey, Third>, codec::F<"createdAt", &T::created_at>,
                  codec::F<"updatedAt", &T::updated_at>, codec::F<"createdBy", &T::created_by>,
                  codec::F<"updatedBy", &T::updated_by>>;

}  // namespace api_types::detail

namespace api_types::detail {
using TenantResponseSchema =
    codec::Record<api_types::TenantResponse, "TenantResponse",
                  codec::F<"name", &api_types::TenantResponse::name>,
                  codec::F<"displayName", &api_types::TenantResponse::display_name>,
                  codec::F<"active", &api_types::TenantResponse::active>,
                  codec::F<"createdAt", &api_types::TenantResponse::created_at>,
                  codec::F<"updatedAt", &api_types::TenantResponse::updated_at>,
                  codec::F<"createdBy", &api_types::TenantResponse::created_by>,
                  codec::F<"updatedBy", &api_types::TenantResponse::updated_by>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::TenantResponse>
    : codec::Compiled<api_types::TenantResponse, api_types::detail::TenantResponseSchema> {};

namespace api_types::detail {
using DataSourceResponseSchema =
    api_types::detail::Resource<api_types::DataSourceResponse, "DataSourceResponse", "config",
                                &api_types::DataSourceResponse::config>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::DataSourceResponse>
    : codec::Compiled<api_types::DataSourceResponse, api_types::detail::DataSourceResponseSchema> {
};

namespace api_types::detail {
using DataViewResponseSchema =
    api_types::detail::Resource<api_types::DataViewResponse, "DataViewResponse", "definition",
                                &api_types::DataViewResponse::definition>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::DataViewResponse>
    : codec::Compiled<api_types::DataViewResponse, api_types::detail::DataViewResponseSchema> {};

namespace api_types::detail {
using OutputResponseSchema =
    api_types::detail::Resource<api_types::OutputResponse, "OutputResponse", "config",
                                &api_types::OutputResponse::config>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::OutputResponse>
    : codec::Compiled<api_types::OutputResponse, api_types::detail::OutputResponseSchema> {};

namespace api_types::detail {
using HistoryEntryResponseSchema =
    codec::Record<api_types::HistoryEntryResponse, "HistoryEntryResponse",
                  codec::F<"id", &api_types::HistoryEntryResponse::id>,
                  codec::F<"operation", &api_types::HistoryEntryResponse::operation>,
                  codec::F<"oldValue", &api_types::HistoryEntryResponse::old_value>,
                  codec::F<"newValue", &api_types::HistoryEntryResponse::new_value>,
                  codec::F<"changedBy", &api_types::HistoryEntryResponse::changed_by>,
                  codec::F<"createdAt", &api_types::HistoryEntryResponse::created_at>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::HistoryEntryResponse>
    : codec::Compiled<api_types::HistoryEntryResponse,
                      api_types::detail::HistoryEntryResponseSchema> {};

namespace api_types::detail {
using TenantListResponseSchema =
    api_types::detail::Envelope<api_types::TenantResponse, "TenantListResponse">;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::TenantListResponse>
    : codec::Compiled<api_types::TenantListResponse, api_types::detail::TenantListResponseSchema> {
};
namespace api_types::detail {
using DataSourceListResponseSchema =
    api_types::detail::Envelope<api_types::DataSourceResponse, "DataSourceListResponse">;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::DataSourceListResponse>
    : codec::Compiled<api_types::DataSourceListResponse,
                      api_types::detail::DataSourceListResponseSchema> {};
namespace api_types::detail {
using DataViewListResponseSchema =
    api_types::detail::Envelope<api_types::DataViewResponse, "DataViewListResponse">;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::DataViewListResponse>
    : codec::Compiled<api_types::DataViewListResponse,
                      api_types::detail::DataViewListResponseSchema> {};
namespace api_types::detail {
using OutputListResponseSchema =
    api_types::detail::Envelope<api_types::OutputResponse, "OutputListResponse">;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::OutputListResponse>
    : codec::Compiled<api_types::OutputListResponse, api_types::detail::OutputListResponseSchema> {
};
namespace api_types::detail {
using HistoryListResponseSchema =
    api_types::detail::Envelope<api_types::HistoryEntryResponse, "HistoryListResponse">;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::HistoryListResponse>
    : codec::Compiled<api_types::HistoryListResponse,
                      api_types::detail::HistoryListResponseSchema> {};

namespace api_types::detail {
using CreateTenantRequestSchema =
    codec::Record<api_types::CreateTenantRequest, "CreateTenantRequest",
                  codec::F<"name", &api_types::CreateTenantRequest::name>,
                  codec::F<"displayName", &api_types::CreateTenantRequest::display_name>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::CreateTenantRequest>
    : codec::Compiled<api_types::CreateTenantRequest,
                      api_types::detail::CreateTenantRequestSchema> {};

namespace api_types::detail {
using UpdateTenantRequestSchema =
    codec::Record<api_types::UpdateTenantRequest, "UpdateTenantRequest",
                  codec::F<"displayName", &api_types::UpdateTenantRequest::display_name>,
                  codec::F<"active", &api_types::UpdateTenantRequest::active>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::UpdateTenantRequest>
    : codec::Compiled<api_types::UpdateTenantRequest,
                      api_types::detail::UpdateTenantRequestSchema> {};

namespace api_types::detail {
using CreateDataSourceRequestSchema =
    codec::Record<api_types::CreateDataSourceRequest, "CreateDataSourceRequest",
                  codec::F<"name", &api_types::CreateDataSourceRequest::name>,
                  codec::F<"config", &api_types::CreateDataSourceRequest::config>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::CreateDataSourceRequest>
    : codec::Compiled<api_types::CreateDataSourceRequest,
                      api_types::detail::CreateDataSourceRequestSchema> {};

namespace api_types::detail {
using ReplaceDataSourceRequestSchema =
    codec::Record<api_types::ReplaceDataSourceRequest, "ReplaceDataSourceRequest",
                  codec::F<"config", &api_types::ReplaceDataSourceRequest::config>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::ReplaceDataSourceRequest>
    : codec::Compiled<api_types::ReplaceDataSourceRequest,
                      api_types::detail::ReplaceDataSourceRequestSchema> {};

namespace api_types::detail {
using CreateDataViewRequestSchema =
    codec::Record<api_types::CreateDataViewRequest, "CreateDataViewRequest",
                  codec::F<"name", &api_types::CreateDataViewRequest::name>,
                  codec::F<"definition", &api_types::CreateDataViewRequest::definition>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::CreateDataViewRequest>
    : codec::Compiled<api_types::CreateDataViewRequest,
                      api_types::detail::CreateDataViewRequestSchema> {};

namespace api_types::detail {
using ReplaceDataViewRequestSchema =
    codec::Record<api_types::ReplaceDataViewRequest, "ReplaceDataViewRequest",
                  codec::F<"definition", &api_types::ReplaceDataViewRequest::definition>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::ReplaceDataViewRequest>
    : codec::Compiled<api_types::ReplaceDataViewRequest,
                      api_types::detail::ReplaceDataViewRequestSchema> {};

namespace api_types::detail {
using CreateOutputRequestSchema =
    codec::Record<api_types::CreateOutputRequest, "CreateOutputRequest",
                  codec::F<"name", &api_types::CreateOutputRequest::name>,
                  codec::F<"config", &api_types::CreateOutputRequest::config>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::CreateOutputRequest>
    : codec::Compiled<api_types::CreateOutputRequest,
                      api_types::detail::CreateOutputRequestSchema> {};

namespace api_types::detail {
using ReplaceOutputRequestSchema =
    codec::Record<api_types::ReplaceOutputRequest, "ReplaceOutputRequest",
                  codec::F<"config", &api_types::ReplaceOutputRequest::config>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::ReplaceOutputRequest>
    : codec::Compiled<api_types::ReplaceOutputRequest,
                      api_types::detail::ReplaceOutputRequestSchema> {};

namespace api_types::detail {
using RollbackRequestSchema =
    codec::Record<api_types::RollbackRequest, "RollbackRequest",
                  codec::F<"historyId", &api_types::RollbackRequest::history_id>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::RollbackRequest>
    : codec::Compiled<api_types::RollbackRequest, api_types::detail::RollbackRequestSchema> {};

namespace api_types::detail {
using AdminErrorDetailSchema =
    codec::Record<api_types::AdminErrorDetail, "AdminErrorDetail",
                  codec::F<"code", &api_types::AdminErrorDetail::code>,
                  codec::F<"message", &api_types::AdminErrorDetail::message>,
                  codec::F<"details", &api_types::AdminErrorDetail::details>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::AdminErrorDetail>
    : codec::Compiled<api_types::AdminErrorDetail, api_types::detail::AdminErrorDetailSchema> {};

namespace api_types::detail {
using AdminErrorResponseSchema =
    codec::Record<api_types::AdminErrorResponse, "AdminErrorResponse",
                  codec::F<"error", &api_types::AdminErrorResponse::error>>;
}  // namespace api_types::detail
template <>
struct codec::Schema<api_types::AdminErrorResponse>
    : codec::Compiled<api_types::AdminErrorResponse, api_types::detail::AdminErrorResponseSchema> {
};

// Compiled once, in records.cpp.
extern template struct codec::Compiled<api_types::TenantResponse,
                                       api_types::detail::TenantResponseSchema>;
extern template struct codec::Compiled<api_types::DataSourceResponse,
                                       api_types::detail::DataSourceResponseSchema>;
extern template struct codec::Compiled<api_types::DataViewResponse,
                                       api_types::detail::DataViewResponseSchema>;
extern template struct codec::Compiled<api_types::OutputResponse,
                                       api_types::detail::OutputResponseSchema>;
extern template struct codec::Compiled<api_types::HistoryEntryResponse,
                                       api_types::detail::HistoryEntryResponseSchema>;
extern template struct codec::Compiled<api_types::TenantListResponse,
                                       api_types::detail::TenantListResponseSchema>;
extern template struct codec::Compiled<api_types::DataSourceListResponse,
                                       api_types::detail::DataSourceListResponseSchema>;
extern template struct codec::Compiled<api_types::DataViewListResponse,
                                       api_types::detail::DataViewListResponseSchema>;
extern template struct codec::Compiled<api_types::OutputListResponse,
                                       api_types::detail::OutputListResponseSchema>;
extern template struct codec::Compiled<api_types::HistoryListResponse,
                                       api_types::detail::HistoryListResponseSchema>;
extern template struct codec::Compiled<api_types::CreateTenantRequest,
                                       api_types::detail::CreateTenantRequestSchema>;
extern template struct codec::Compiled<api_types::UpdateTenantRequest,
                                       api_types::detail::UpdateTenantRequestSchema>;
extern template struct codec::Compiled<api_types::CreateDataSourceRequest,
                                       api_types::detail::CreateDataSourceRequestSchema>;
extern template struct codec::Compiled<api_types::ReplaceDataSourceRequest,
                                       api_types::detail::ReplaceDataSourceRequestSchema>;
extern template struct codec::Compiled<api_types::CreateDataViewRequest,
                                       api_types::detail::CreateDataViewRequestSchema>;
extern template struct codec::Compiled<api_types::ReplaceDataViewRequest,
                                       api_types::detail::ReplaceDataViewRequestSchema>;
extern template struct codec::Compiled<api_types::CreateOutputRequest,
                                       api_types::detail::CreateOutputRequestSchema>;
extern template struct codec::Compiled<api_types::ReplaceOutputRequest,
                                       api_types::detail::ReplaceOutputRequestSchema>;
extern template struct codec::Compiled<api_types::RollbackRequest,
                                       api_types::detail::RollbackRequestSchema>;
extern template struct codec::Compiled<api_types::AdminErrorDetail,
                                       api_types::detail::AdminErrorDetailSchema>;
extern template struct codec::Compiled<api_types::AdminErrorResponse,
                                       api_types::detail::AdminErrorResponseSchema>;
