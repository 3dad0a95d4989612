#include "api_types/records.hpp"

#include "codec/compiled_impl.hpp"

template struct codec::Compiled<api_types::TenantResponse, api_types::detail::TenantResponseSchema>;
template struct codec::Compiled<api_types::DataSourceResponse,
                                api_types::detail::DataSourceResponseSchema>;
template struct codec::Compiled<api_types::DataViewResponse,
                                api_types::detail::DataViewResponseSchema>;
template struct codec::Compiled<api_types::OutputResponse, api_types::detail::OutputResponseSchema>;
template struct codec::Compiled<api_types::HistoryEntryResponse,
                                api_types::detail::HistoryEntryResponseSchema>;
template struct codec::Compiled<api_types::TenantListResponse,
                                api_types::detail::TenantListResponseSchema>;
template struct codec::Compiled<api_types::DataSourceListResponse,
                                api_types::detail::DataSourceListResponseSchema>;
template struct codec::Compiled<api_types::DataViewListResponse,
                                api_types::detail::DataViewListResponseSchema>;
template struct codec::Compiled<api_types::OutputListResponse,
                                api_types::detail::OutputListResponseSchema>;
template struct codec::Compiled<api_types::HistoryListResponse,
                                api_types::detail::HistoryListResponseSchema>;
template struct codec::Compiled<api_types::CreateTenantRequest,
                                api_types::detail::CreateTenantRequestSchema>;
template struct codec::Compiled<api_types::UpdateTenantRequest,
                                api_types::detail::UpdateTenantRequestSchema>;
template struct codec::Compiled<api_types::CreateDataSourceRequest,
                                api_types::detail::CreateDataSourceRequestSchema>;
template struct codec::Compiled<api_types::ReplaceDataSourceRequest,
                                api_types::detail::ReplaceDataSourceRequestSchema>;
template struct codec::Compiled<api_types::CreateDataViewRequest,
                                api_types::detail::CreateDataViewRequestSchema>;
template struct codec::Compiled<api_types::ReplaceDataViewRequest,
                                api_types::detail::ReplaceDataViewRequestSchema>;
template struct codec::Compiled<api_types::CreateOutputRequest,
                                api_types::detail::CreateOutputRequestSchema>;
template struct codec::Compiled<api_types::ReplaceOutputRequest,
                                api_types::detail::ReplaceOutputRequestSchema>;
template struct codec::Compiled<api_types::RollbackRequest,
                                api_types::detail::RollbackRequestSchema>;
template struct codec::Compiled<api_types::AdminErrorDetail,
                                api_types::detail::AdminErrorDetailSchema>;
template struct codec::Compiled<api_types::AdminErrorResponse,
                                api_types::detail::AdminErrorResponseSchema>;
