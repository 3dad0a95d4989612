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

// How a kind's requests are formed, where kinds differ; the defaults are what most share.
struct RequestForm {
    // The method of a replacing request.
    http::Method replace_method = http::Method::Put;
    // A deletion's 2xx answer with a body carries the deleted record, which must read as such
    // (ZinthClient::remove_answered gives it back); otherwise any body is dropped.
    bool delete_answers_record = false;
    // The request bodies hold a connector configuration, whose secrets no error text shows.
    bool requests_hold_secrets = false;
};

// The typed facts of one kind: which it is, its request bodies and their form.
template <cli::ResourceKind Kind, class CreateRequest, class ReplaceRequest,
          RequestForm Form = RequestForm{}>
struct ResourceTypes {
    static constexpr cli::ResourceKind KIND = Kind;
    using Create = CreateRequest;
    using Replace = ReplaceRequest;
    static constexpr RequestForm FORM = Form;
};

// The facts of each kind, keyed by its record.
template <class Record>
struct Resource;

// A tenant is updated in part: what the request leaves absent stays as it is. Its deletion
// answers with the deleted tenant.
template <>
struct Resource<api_types::TenantResponse>
    : ResourceTypes<cli::ResourceKind::Tenants, api_types::CreateTenantRequest,
                    api_types::UpdateTenantRequest,
                    RequestForm{.replace_method = http::Method::Patch,
                                .delete_answers_record = true}> {};
template <>
struct Resource<api_types::DataSourceResponse>
    : ResourceTypes<cli::ResourceKind::DataSources, api_types::CreateDataSourceRequest,
                    api_types::ReplaceDataSourceRequest,
                    RequestForm{.requests_hold_secrets = true}> {};
template <>
struct Resource<api_types::DataViewResponse>
    : ResourceTypes<cli::ResourceKind::DataViews, api_types::CreateDataViewRequest,
                    api_types::ReplaceDataViewRequest> {};
template <>
struct Resource<api_types::OutputResponse>
    : ResourceTypes<cli::ResourceKind::Outputs, api_types::CreateOutputRequest,
                    api_types::ReplaceOutputRequest, RequestForm{.requests_hold_secrets = true}> {};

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
