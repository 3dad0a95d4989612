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

#include "api_types/declarations.hpp"
#include "api_types/values.hpp"
#include "codec/compiled.hpp"
#include "codec/record.hpp"
#include "connector_config/config_models.hpp"
#include "zinth_client/data_view.hpp"
#include "zinth_client/json_value.hpp"

namespace api_types {

using zinth_client::DataViewDefinition;
using zinth_config::config_models::Output;
using zinth_config::config_models::PythonConnector;

// Resource records, as the server answers them.

struct TenantResponse {
    std::string name;
    std::string display_name;
    // False is only the value before reading; the key has no default, so an answer without it is
    // refused instead of showing an inactive tenant.
    bool active = false;
    Timestamp created_at;
    Timestamp updated_at;
    std::string created_by;
    std::string updated_by;
};

// Shares its keys with the data view and output records except the third, here the connector;
// detail::Resource below relies on the common members having the same names in all of them.
struct DataSourceResponse {
    std::string name;
    std::string tenant;
    // A default-built record holds a Postgres connector until a reading replaces it. It is a
    // starting value, not a fallback for a missing "config".
    PythonConnector config{PythonConnector::Postgres{}};
    Timestamp created_at;
    Timestamp updated_at;
    std::string created_by;
    std::string updated_by;
};

struct DataViewResponse {
    std::string name;
    std::string tenant;
    // Has no initialiser, unlike the connector members, so building an empty record relies on
    // DataViewDefinition's own default constructor.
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
    // JsonValue keeps whatever shape the server recorded, as the value may belong to any kind of
    // resource. Once read, a none no longer tells whether the key was null or missing.
    std::optional<JsonValue> old_value;
    std::optional<JsonValue> new_value;
    std::string changed_by;
    Timestamp created_at;
};

// The keys of those records that a table prints, read from the same answers: every other key is
// skipped unread (see codec::ReadShape), so a table costs little more than the answer, whatever
// the rest holds. Tenants; data sources, data views and outputs; history entries.
struct TenantRow {
    // Same member names and types as in TenantResponse, so printing code can treat both alike.
    std::string name;
    std::string display_name;
    bool active = false;
    Timestamp created_at;
};

// One row type serves data sources, data views and outputs, because name, tenant and createdAt are
// keys they all have. What sets them apart, the config or the definition, is never read into a
// row.
struct ResourceRow {
    std::string name;
    std::string tenant;
    Timestamp created_at;
};

// Leaves out oldValue and newValue, which can each hold a whole resource, and changedBy as well;
// code that needs them has to read HistoryEntryResponse.
struct HistoryRow {
    Uuid id;
    std::string operation;
    Timestamp created_at;
};

// A list answer: the items and the server's count, which is never compared with them.
template <class T>
struct ListResponse {
    std::vector<T> items;
    // An answer with 50 items and a totalCount of 1200 reads without complaint, so use
    // items.size() for what is held here and this only for what the server reports.
    uint64_t total_count = 0;
};

// Request bodies: every key is always written, in declaration order.

struct CreateTenantRequest {
    // Has no active member: the flag can be sent only through UpdateTenantRequest.
    std::string name;
    std::string display_name;
};

// Absent values are written as null.
struct UpdateTenantRequest {
    // To switch a tenant off and leave its display name unset, the body is
    // {"displayName":null,"active":false}: the key stays, with null as its value.
    std::optional<std::string> display_name;
    // Optional so that false, an explicit value, stays distinct from no value given.
    std::optional<bool> active;
};

// The body names the data source but not its tenant, which only the answer's record carries.
struct CreateDataSourceRequest {
    std::string name;
    // Set this before writing: a request left as built is still valid to the writer and would send
    // the empty Postgres connector as if it had been chosen.
    PythonConnector config{PythonConnector::Postgres{}};
};

// Carries neither name nor tenant, and config is not optional: the body always holds a whole
// connector, with no way to say that a part stays as it was.
struct ReplaceDataSourceRequest {
    PythonConnector config{PythonConnector::Postgres{}};
};

// Needs no checked writer for a connector's secret, as a definition takes the connector's place
// here.
struct CreateDataViewRequest {
    std::string name;
    DataViewDefinition definition;
};

// The definition is sent under its own key, {"definition": ...}, not as the body itself.
struct ReplaceDataViewRequest {
    DataViewDefinition definition;
};

// Like CreateDataSourceRequest, but config is an Output, a separate type from PythonConnector
// although both use the key "config".
struct CreateOutputRequest {
    std::string name;
    Output config{Output::Snowflake{}};
};

// Starts out as a Snowflake output, so the caller must assign the real one before writing.
struct ReplaceOutputRequest {
    Output config{Output::Snowflake{}};
};

// Takes the id of a HistoryEntryResponse or a HistoryRow; both hold it as the same Uuid type, so
// no text conversion is needed between listing and rolling back.
struct RollbackRequest {
    Uuid history_id;
};

// The error body of every answer outside 2xx: {"error": {"code", "message", "details"}}.
// The details are never shown, so they are not declared: skipped unread, whatever they hold
// (numbers beyond a double, any depth), they cannot make the body unreadable.
struct AdminErrorDetail {
    // Both keys are required: an error object with a message but no code does not read, and the
    // caller then has no record to show.
    std::string code;
    std::string message;
};

// Exists only for the outer object with its single key; the code and message are one level down,
// in error.
struct AdminErrorResponse {
    AdminErrorDetail error;
};

}  // namespace api_types

namespace api_types::detail {

// The codec's declaration of a list answer. The name is passed separately because the C++ type is
// always ListResponse<T>, while each list goes by its own name, such as "TenantListResponse".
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

// The order of the F entries is the order in which keys are written and in which a positional list
// is read: here the third element is active. Moving a member in the struct changes neither; moving
// an entry here changes both. A new member needs its own entry to get a key.
template <>
struct codec::Declaration<api_types::TenantResponse>
    : codec::Record<api_types::TenantResponse, "TenantResponse",
                    codec::F<"name", &api_types::TenantResponse::name>,
                    codec::F<"displayName", &api_types::TenantResponse::display_name>,
                    codec::F<"active", &api_types::TenantResponse::active>,
                    codec::F<"createdAt", &api_types::TenantResponse::created_at>,
                    codec::F<"updatedAt", &api_types::TenantResponse::updated_at>,
                    codec::F<"createdBy", &api_types::TenantResponse::created_by>,
                    codec::F<"updatedBy", &api_types::TenantResponse::updated_by>> {};
// The codec reaches a type through its Schema, so this line connects the declaration above to the
// compiled reader and writers. Every record below repeats the pair, with the Declaration first: it
// has to be specialised before anything instantiates code that looks it up.
template <>
struct codec::Schema<api_types::TenantResponse> : codec::Compiled<api_types::TenantResponse> {};

// Expands to name, tenant, config, createdAt, updatedAt, createdBy, updatedBy. A change to
// detail::Resource changes the data view and output records as well.
template <>
struct codec::Declaration<api_types::DataSourceResponse>
    : api_types::detail::Resource<api_types::DataSourceResponse, "DataSourceResponse", "config",
                                  &api_types::DataSourceResponse::config> {};
template <>
struct codec::Schema<api_types::DataSourceResponse>
    : codec::Compiled<api_types::DataSourceResponse> {};

// Differs from the data source only in its third key, "definition", and the member that key fills.
template <>
struct codec::Declaration<api_types::DataViewResponse>
    : api_types::detail::Resource<api_types::DataViewResponse, "DataViewResponse", "definition",
                                  &api_types::DataViewResponse::definition> {};
template <>
struct codec::Schema<api_types::DataViewResponse> : codec::Compiled<api_types::DataViewResponse> {};

// The key is "config" again, but the member pointer leads to an Output, so its value is read by
// Output's schema and not the connector's.
template <>
struct codec::Declaration<api_types::OutputResponse>
    : api_types::detail::Resource<api_types::OutputResponse, "OutputResponse", "config",
                                  &api_types::OutputResponse::config> {};
template <>
struct codec::Schema<api_types::OutputResponse> : codec::Compiled<api_types::OutputResponse> {};

// Not built on detail::Resource: an entry has an id in place of a name, no tenant, and no update
// fields. Since oldValue and newValue are optionals, their absence is no error, while a missing
// changedBy is.
template <>
struct codec::Declaration<api_types::HistoryEntryResponse>
    : codec::Record<api_types::HistoryEntryResponse, "HistoryEntryResponse",
                    codec::F<"id", &api_types::HistoryEntryResponse::id>,
                    codec::F<"operation", &api_types::HistoryEntryResponse::operation>,
                    codec::F<"oldValue", &api_types::HistoryEntryResponse::old_value>,
                    codec::F<"newValue", &api_types::HistoryEntryResponse::new_value>,
                    codec::F<"changedBy", &api_types::HistoryEntryResponse::changed_by>,
                    codec::F<"createdAt", &api_types::HistoryEntryResponse::created_at>> {};
template <>
struct codec::Schema<api_types::HistoryEntryResponse>
    : codec::Compiled<api_types::HistoryEntryResponse> {};

// These are the first four keys of TenantResponse, in the same order.
template <>
struct codec::Declaration<api_types::TenantRow>
    : codec::Record<api_types::TenantRow, "TenantRow",
                    codec::F<"name", &api_types::TenantRow::name>,
                    codec::F<"displayName", &api_types::TenantRow::display_name>,
                    codec::F<"active", &api_types::TenantRow::active>,
                    codec::F<"createdAt", &api_types::TenantRow::created_at>> {};
template <>
struct codec::Schema<api_types::TenantRow> : codec::Compiled<api_types::TenantRow> {};

// createdAt is third here but fourth in the full records, where config or definition comes third.
// A row therefore matches a full record by key, not by position.
template <>
struct codec::Declaration<api_types::ResourceRow>
    : codec::Record<api_types::ResourceRow, "ResourceRow",
                    codec::F<"name", &api_types::ResourceRow::name>,
                    codec::F<"tenant", &api_types::ResourceRow::tenant>,
                    codec::F<"createdAt", &api_types::ResourceRow::created_at>> {};
template <>
struct codec::Schema<api_types::ResourceRow> : codec::Compiled<api_types::ResourceRow> {};

// Position differs from the full entry here too: createdAt is third, against sixth in
// HistoryEntryResponse.
template <>
struct codec::Declaration<api_types::HistoryRow>
    : codec::Record<api_types::HistoryRow, "HistoryRow", codec::F<"id", &api_types::HistoryRow::id>,
                    codec::F<"operation", &api_types::HistoryRow::operation>,
                    codec::F<"createdAt", &api_types::HistoryRow::created_at>> {};
template <>
struct codec::Schema<api_types::HistoryRow> : codec::Compiled<api_types::HistoryRow> {};

// Row lists use the same envelope keys as the full lists, so one server answer can be read as
// either TenantRowList or TenantListResponse, depending on how much of it is needed.
template <>
struct codec::Declaration<api_types::TenantRowList>
    : api_types::detail::Envelope<api_types::TenantRow, "TenantRowList"> {};
template <>
struct codec::Schema<api_types::TenantRowList> : codec::Compiled<api_types::TenantRowList> {};
template <>
struct codec::Declaration<api_types::ResourceRowList>
    : api_types::detail::Envelope<api_types::ResourceRow, "ResourceRowList"> {};
template <>
struct codec::Schema<api_types::ResourceRowList> : codec::Compiled<api_types::ResourceRowList> {};
template <>
struct codec::Declaration<api_types::HistoryRowList>
    : api_types::detail::Envelope<api_types::HistoryRow, "HistoryRowList"> {};
template <>
struct codec::Schema<api_types::HistoryRowList> : codec::Compiled<api_types::HistoryRowList> {};

// TenantListResponse is an alias of ListResponse<TenantResponse>, so this specialises for that one
// instance. There is no general Schema for ListResponse here: a list of another item type needs
// its own Declaration and Schema, placed after those of the item.
template <>
struct codec::Declaration<api_types::TenantListResponse>
    : api_types::detail::Envelope<api_types::TenantResponse, "TenantListResponse"> {};
template <>
struct codec::Schema<api_types::TenantListResponse>
    : codec::Compiled<api_types::TenantListResponse> {};
template <>
struct codec::Declaration<api_types::DataSourceListResponse>
    : api_types::detail::Envelope<api_types::DataSourceResponse, "DataSourceListResponse"> {};
template <>
struct codec::Schema<api_types::DataSourceListResponse>
    : codec::Compiled<api_types::DataSourceListResponse> {};
// Reads every definition in full; ResourceRowList reads the same answer without them.
template <>
struct codec::Declaration<api_types::DataViewListResponse>
    : api_types::detail::Envelope<api_types::DataViewResponse, "DataViewListResponse"> {};
template <>
struct codec::Schema<api_types::DataViewListResponse>
    : codec::Compiled<api_types::DataViewListResponse> {};
template <>
struct codec::Declaration<api_types::OutputListResponse>
    : api_types::detail::Envelope<api_types::OutputResponse, "OutputListResponse"> {};
template <>
struct codec::Schema<api_types::OutputListResponse>
    : codec::Compiled<api_types::OutputListResponse> {};
// Holds both values of every entry in memory, which HistoryRowList avoids.
template <>
struct codec::Declaration<api_types::HistoryListResponse>
    : api_types::detail::Envelope<api_types::HistoryEntryResponse, "HistoryListResponse"> {};
template <>
struct codec::Schema<api_types::HistoryListResponse>
    : codec::Compiled<api_types::HistoryListResponse> {};

// Member names are snake_case and keys camelCase; the key text given here is what goes into the
// body, so renaming a member leaves the body unchanged.
template <>
struct codec::Declaration<api_types::CreateTenantRequest>
    : codec::Record<api_types::CreateTenantRequest, "CreateTenantRequest",
                    codec::F<"name", &api_types::CreateTenantRequest::name>,
                    codec::F<"displayName", &api_types::CreateTenantRequest::display_name>> {};
template <>
struct codec::Schema<api_types::CreateTenantRequest>
    : codec::Compiled<api_types::CreateTenantRequest> {};

// Both members are optionals, yet both keys are always written, so an update with nothing set is
// {"displayName":null,"active":null} and not {}.
template <>
struct codec::Declaration<api_types::UpdateTenantRequest>
    : codec::Record<api_types::UpdateTenantRequest, "UpdateTenantRequest",
                    codec::F<"displayName", &api_types::UpdateTenantRequest::display_name>,
                    codec::F<"active", &api_types::UpdateTenantRequest::active>> {};
template <>
struct codec::Schema<api_types::UpdateTenantRequest>
    : codec::Compiled<api_types::UpdateTenantRequest> {};

// The config may hold a secret whose writer can fail, so this body goes through the checked
// writers; the same holds for the other bodies with a config.
template <>
struct codec::Declaration<api_types::CreateDataSourceRequest>
    : codec::Record<api_types::CreateDataSourceRequest, "CreateDataSourceRequest",
                    codec::F<"name", &api_types::CreateDataSourceRequest::name>,
                    codec::F<"config", &api_types::CreateDataSourceRequest::config>> {};
template <>
struct codec::Schema<api_types::CreateDataSourceRequest>
    : codec::Compiled<api_types::CreateDataSourceRequest> {};

template <>
struct codec::Declaration<api_types::ReplaceDataSourceRequest>
    : codec::Record<api_types::ReplaceDataSourceRequest, "ReplaceDataSourceRequest",
                    codec::F<"config", &api_types::ReplaceDataSourceRequest::config>> {};
template <>
struct codec::Schema<api_types::ReplaceDataSourceRequest>
    : codec::Compiled<api_types::ReplaceDataSourceRequest> {};

// Writes name first and definition second.
template <>
struct codec::Declaration<api_types::CreateDataViewRequest>
    : codec::Record<api_types::CreateDataViewRequest, "CreateDataViewRequest",
                    codec::F<"name", &api_types::CreateDataViewRequest::name>,
                    codec::F<"definition", &api_types::CreateDataViewRequest::definition>> {};
template <>
struct codec::Schema<api_types::CreateDataViewRequest>
    : codec::Compiled<api_types::CreateDataViewRequest> {};

template <>
struct codec::Declaration<api_types::ReplaceDataViewRequest>
    : codec::Record<api_types::ReplaceDataViewRequest, "ReplaceDataViewRequest",
                    codec::F<"definition", &api_types::ReplaceDataViewRequest::definition>> {};
template <>
struct codec::Schema<api_types::ReplaceDataViewRequest>
    : codec::Compiled<api_types::ReplaceDataViewRequest> {};

template <>
struct codec::Declaration<api_types::CreateOutputRequest>
    : codec::Record<api_types::CreateOutputRequest, "CreateOutputRequest",
                    codec::F<"name", &api_types::CreateOutputRequest::name>,
                    codec::F<"config", &api_types::CreateOutputRequest::config>> {};
template <>
struct codec::Schema<api_types::CreateOutputRequest>
    : codec::Compiled<api_types::CreateOutputRequest> {};

// One entry is enough for a Record; the result is still an object, {"config": ...}.
template <>
struct codec::Declaration<api_types::ReplaceOutputRequest>
    : codec::Record<api_types::ReplaceOutputRequest, "ReplaceOutputRequest",
                    codec::F<"config", &api_types::ReplaceOutputRequest::config>> {};
template <>
struct codec::Schema<api_types::ReplaceOutputRequest>
    : codec::Compiled<api_types::ReplaceOutputRequest> {};

// The key is "historyId" although the entry's own key for the same value is "id".
template <>
struct codec::Declaration<api_types::RollbackRequest>
    : codec::Record<api_types::RollbackRequest, "RollbackRequest",
                    codec::F<"historyId", &api_types::RollbackRequest::history_id>> {};
template <>
struct codec::Schema<api_types::RollbackRequest> : codec::Compiled<api_types::RollbackRequest> {};

// Only these keys are looked for. "details" counts as an unknown key and is passed over like any
// other the server may add.
template <>
struct codec::Declaration<api_types::AdminErrorDetail>
    : codec::Record<api_types::AdminErrorDetail, "AdminErrorDetail",
                    codec::F<"code", &api_types::AdminErrorDetail::code>,
                    codec::F<"message", &api_types::AdminErrorDetail::message>> {};
template <>
struct codec::Schema<api_types::AdminErrorDetail> : codec::Compiled<api_types::AdminErrorDetail> {};

// An answer from something other than the API, such as a proxy's HTML page or an object without
// "error", does not read as this record, so callers need another message for that case.
template <>
struct codec::Declaration<api_types::AdminErrorResponse>
    : codec::Record<api_types::AdminErrorResponse, "AdminErrorResponse",
                    codec::F<"error", &api_types::AdminErrorResponse::error>> {};
template <>
struct codec::Schema<api_types::AdminErrorResponse>
    : codec::Compiled<api_types::AdminErrorResponse> {};

// Compiled once, in records.cpp.
extern template struct codec::Compiled<api_types::TenantResponse>;
// These declarations must follow the specialisations above, since they name Compiled for types
// whose Declaration has to be known by then. They stop each including unit from instantiating the
// code itself; an entry with no partner in records.cpp leaves its functions undefined at link
// time.
extern template struct codec::Compiled<api_types::DataSourceResponse>;
extern template struct codec::Compiled<api_types::DataViewResponse>;
extern template struct codec::Compiled<api_types::OutputResponse>;
extern template struct codec::Compiled<api_types::HistoryEntryResponse>;
extern template struct codec::Compiled<api_types::TenantListResponse>;
extern template struct codec::Compiled<api_types::DataSourceListResponse>;
extern template struct codec::Compiled<api_types::DataViewListResponse>;
extern template struct codec::Compiled<api_types::OutputListResponse>;
extern template struct codec::Compiled<api_types::HistoryListResponse>;
extern template struct codec::Compiled<api_types::TenantRow>;
extern template struct codec::Compiled<api_types::ResourceRow>;
extern template struct codec::Compiled<api_types::HistoryRow>;
extern template struct codec::Compiled<api_types::TenantRowList>;
extern template struct codec::Compiled<api_types::ResourceRowList>;
extern template struct codec::Compiled<api_types::HistoryRowList>;
extern template struct codec::Compiled<api_types::CreateTenantRequest>;
extern template struct codec::Compiled<api_types::UpdateTenantRequest>;
extern template struct codec::Compiled<api_types::CreateDataSourceRequest>;
extern template struct codec::Compiled<api_types::ReplaceDataSourceRequest>;
extern template struct codec::Compiled<api_types::CreateDataViewRequest>;
extern template struct codec::Compiled<api_types::ReplaceDataViewRequest>;
extern template struct codec::Compiled<api_types::CreateOutputRequest>;
extern template struct codec::Compiled<api_types::ReplaceOutputRequest>;
extern template struct codec::Compiled<api_types::RollbackRequest>;
extern template struct codec::Compiled<api_types::AdminErrorDetail>;
extern template struct codec::Compiled<api_types::AdminErrorResponse>;
