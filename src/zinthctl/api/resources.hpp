// What is typed about each kind of resource: its record, its request bodies and where its
// requests differ from the others', keyed by the record. The words of the kinds are the rows
// of cli::RESOURCE_KINDS; a kind is one row there and one Resource here. Only the names of the
// records are needed: their members stay in api_types/records.hpp.
#pragma once

#include <cstddef>
#include <type_traits>

#include "api_types/declarations.hpp"
#include "http/client.hpp"
#include "zinthctl/cli/resource_kind.hpp"

namespace zinthctl::api {

// What the kinds share; a kind's Resource says where it differs.
struct ResourceDefaults {
    // The method of a replacing request.
    static constexpr http::Method REPLACE_METHOD = http::Method::Put;
    // A deletion's 2xx answer must carry the deleted record; otherwise its body is dropped.
    static constexpr bool DELETE_ANSWERS_RECORD = false;
    // The request bodies hold a connector configuration, whose secrets no error text shows.
    static constexpr bool REQUESTS_HOLD_SECRETS = false;
};

template <class Record>
struct Resource;

template <>
struct Resource<api_types::TenantResponse> : ResourceDefaults {
    static constexpr cli::ResourceKind KIND = cli::ResourceKind::Tenants;
    using Create = api_types::CreateTenantRequest;
    // A tenant is updated in part: what the request leaves absent stays as it is.
    using Replace = api_types::UpdateTenantRequest;
    static constexpr http::Method REPLACE_METHOD = http::Method::Patch;
    static constexpr bool DELETE_ANSWERS_RECORD = true;
};

template <>
struct Resource<api_types::DataSourceResponse> : ResourceDefaults {
    static constexpr cli::ResourceKind KIND = cli::ResourceKind::DataSources;
    using Create = api_types::CreateDataSourceRequest;
    using Replace = api_types::ReplaceDataSourceRequest;
    static constexpr bool REQUESTS_HOLD_SECRETS = true;
};

template <>
struct Resource<api_types::DataViewResponse> : ResourceDefaults {
    static constexpr cli::ResourceKind KIND = cli::ResourceKind::DataViews;
    using Create = api_types::CreateDataViewRequest;
    using Replace = api_types::ReplaceDataViewRequest;
};

template <>
struct Resource<api_types::OutputResponse> : ResourceDefaults {
    static constexpr cli::ResourceKind KIND = cli::ResourceKind::Outputs;
    using Create = api_types::CreateOutputRequest;
    using Replace = api_types::ReplaceOutputRequest;
    static constexpr bool REQUESTS_HOLD_SECRETS = true;
};

template <class Record>
using CreateOf = typename Resource<Record>::Create;
template <class Record>
using ReplaceOf = typename Resource<Record>::Replace;

// The row of a record's kind.
template <class Record>
constexpr const cli::ResourceKindRow& row_of() {
    return cli::row_of(Resource<Record>::KIND);
}

template <class... Records>
struct RecordList {};

// The records of the kinds, in the order of cli::RESOURCE_KINDS.
using ResourceRecords = RecordList<api_types::TenantResponse, api_types::DataSourceResponse,
                                   api_types::DataViewResponse, api_types::OutputResponse>;

static_assert([]<class... Records>(RecordList<Records...>) {
    size_t index = 0;
    return sizeof...(Records) == cli::RESOURCE_KIND_COUNT &&
           ((static_cast<size_t>(Resource<Records>::KIND) == index++) && ...);
}(ResourceRecords{}));

// From the kind a command was given to the typed code of its record: calls
// `visit.template operator()<Record>()` with the record of `kind` and returns what it returns.
template <class Visit>
decltype(auto) with_record(cli::ResourceKind kind, Visit&& visit) {
    return [&]<class... Records>(RecordList<Records...>) -> decltype(auto) {
        using Out = std::common_type_t<decltype(visit.template operator()<Records>())...>;
        using Call = Out (*)(Visit&);
        static constexpr Call CALLS[] = {
            [](Visit& v) -> Out { return v.template operator()<Records>(); }...};
        return CALLS[static_cast<size_t>(kind)](visit);
    }(ResourceRecords{});
}

}  // namespace zinthctl::api
