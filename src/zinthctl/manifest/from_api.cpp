/*
 * Each overload fills its manifest struct by position from one server record, so the order of the
 * braced values must follow the member order of that struct; the braces around it pick the
 * matching variant alternative.
 */
#include "zinthctl/manifest/from_api.hpp"

namespace zinthctl::manifest {

Manifest from_record(const api_types::TenantResponse& record) {
    return Manifest{TenantManifest{record.name, record.display_name, record.active}};
}

Manifest from_record(const api_types::DataSourceResponse& record) {
    return Manifest{DataSourceManifest{record.name, record.tenant, record.config}};
}

Manifest from_record(const api_types::DataViewResponse& record) {
    return Manifest{DataViewManifest{record.name, record.tenant, record.definition}};
}

Manifest from_record(const api_types::OutputResponse& record) {
    return Manifest{OutputManifest{record.name, record.tenant, record.config}};
}

}  // namespace zinthctl::manifest
