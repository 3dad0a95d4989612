/*
 * Generates the code behind each record's codec::Schema, once for the whole program. records.hpp
 * derives every Schema from codec::Compiled and declares those instantiations extern, so units
 * that include it compile no copy of their own and link to the ones made here. compiled_impl.hpp
 * is included here and not by records.hpp, which keeps its cost out of the units that only use the
 * records.
 */
#include "api_types/records.hpp"

#include "codec/compiled_impl.hpp"

// Each line pairs with an extern template line of records.hpp, in the same order. A record added
// there needs its line here too, or units using it fail to link.
template struct codec::Compiled<api_types::TenantResponse>;
template struct codec::Compiled<api_types::DataSourceResponse>;
template struct codec::Compiled<api_types::DataViewResponse>;
template struct codec::Compiled<api_types::OutputResponse>;
template struct codec::Compiled<api_types::HistoryEntryResponse>;
template struct codec::Compiled<api_types::TenantListResponse>;
template struct codec::Compiled<api_types::DataSourceListResponse>;
template struct codec::Compiled<api_types::DataViewListResponse>;
template struct codec::Compiled<api_types::OutputListResponse>;
template struct codec::Compiled<api_types::HistoryListResponse>;
template struct codec::Compiled<api_types::TenantRow>;
template struct codec::Compiled<api_types::ResourceRow>;
template struct codec::Compiled<api_types::HistoryRow>;
template struct codec::Compiled<api_types::TenantRowList>;
template struct codec::Compiled<api_types::ResourceRowList>;
template struct codec::Compiled<api_types::HistoryRowList>;
template struct codec::Compiled<api_types::CreateTenantRequest>;
template struct codec::Compiled<api_types::UpdateTenantRequest>;
template struct codec::Compiled<api_types::CreateDataSourceRequest>;
template struct codec::Compiled<api_types::ReplaceDataSourceRequest>;
template struct codec::Compiled<api_types::CreateDataViewRequest>;
template struct codec::Compiled<api_types::ReplaceDataViewRequest>;
template struct codec::Compiled<api_types::CreateOutputRequest>;
template struct codec::Compiled<api_types::ReplaceOutputRequest>;
template struct codec::Compiled<api_types::RollbackRequest>;
template struct codec::Compiled<api_types::AdminErrorDetail>;
template struct codec::Compiled<api_types::AdminErrorResponse>;
