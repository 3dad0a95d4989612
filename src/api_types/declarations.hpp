// The names of the API records and the calculation request, for headers that only pass them
// along: declaring an operation on them needs neither their members nor the whole data-view
// model behind them (api_types/records.hpp, api_types/calculation.hpp).
#pragma once

namespace zinth_client {
class JsonValue;
}
namespace zinth_commons {
struct Uuid;
}

namespace api_types {

using zinth_client::JsonValue;
using zinth_commons::Uuid;

struct TenantResponse;
struct DataSourceResponse;
struct DataViewResponse;
struct OutputResponse;
struct HistoryEntryResponse;
struct TenantRow;
struct ResourceRow;
struct HistoryRow;

template <class T>
struct ListResponse;
using TenantListResponse = ListResponse<TenantResponse>;
using DataSourceListResponse = ListResponse<DataSourceResponse>;
using DataViewListResponse = ListResponse<DataViewResponse>;
using OutputListResponse = ListResponse<OutputResponse>;
using HistoryListResponse = ListResponse<HistoryEntryResponse>;
using TenantRowList = ListResponse<TenantRow>;
using ResourceRowList = ListResponse<ResourceRow>;
using HistoryRowList = ListResponse<HistoryRow>;

struct CreateTenantRequest;
struct UpdateTenantRequest;
struct CreateDataSourceRequest;
struct ReplaceDataSourceRequest;
struct CreateDataViewRequest;
struct ReplaceDataViewRequest;
struct CreateOutputRequest;
struct ReplaceOutputRequest;

struct CalculationParams;
struct SingleCalculationRequest;

}  // namespace api_types
