// Manifests made from the server's records, for `get`: the name, the tenant and a copy of the
// configuration or definition, without the server's bookkeeping (times and authors). A tenant
// manifest always states whether the tenant is active.
#pragma once

#include "api_types/records.hpp"
#include "zinthctl/manifest/manifest.hpp"

namespace zinthctl::manifest {

Manifest from_record(const api_types::TenantResponse& record);
Manifest from_record(const api_types::DataSourceResponse& record);
Manifest from_record(const api_types::DataViewResponse& record);
Manifest from_record(const api_types::OutputResponse& record);

}  // namespace zinthctl::manifest
