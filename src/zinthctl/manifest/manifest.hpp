// Manifests: one YAML document describing one tenant, data source, data view or output, in the
// form a user writes for `apply` and the form `get` prints. A manifest names its kind with the
// key "kind" beside the record's own keys; it may also be the list [kind, field, field, field].
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api_types/declarations.hpp"
#include "codec/codec.hpp"
#include "connector_config/config_models.hpp"
#include "zinth_client/data_view.hpp"
#include "zinthctl/cli/resource_kind.hpp"

namespace zinthctl::manifest {

// Each manifest names the API record of its kind. The manifests of a tenant's resources hold
// exactly their name, their tenant and the body that the create and replace requests carry.

struct TenantManifest {
    using Record = api_types::TenantResponse;
    std::string name;
    std::string display_name;
    std::optional<bool> active;  // absent: the manifest leaves the tenant's state open
};

struct DataSourceManifest {
    using Record = api_types::DataSourceResponse;
    std::string name;
    std::string tenant;
    // The connector and output records have no default of their own; readers replace these.
    zinth_config::config_models::PythonConnector config{
        zinth_config::config_models::PythonConnector::Postgres{}};
};

struct DataViewManifest {
    using Record = api_types::DataViewResponse;
    std::string name;
    std::string tenant;
    zinth_client::DataViewDefinition definition;
};

struct OutputManifest {
    using Record = api_types::OutputResponse;
    std::string name;
    std::string tenant;
    zinth_config::config_models::Output config{zinth_config::config_models::Output::Snowflake{}};
};

// One manifest of any kind; the alternatives stand in the order of the resource kinds.
struct Manifest {
    std::variant<TenantManifest, DataSourceManifest, DataViewManifest, OutputManifest> value;

    cli::ResourceKind resource_kind() const {
        return static_cast<cli::ResourceKind>(value.index());
    }
    // "Tenant", "DataSource", "DataView" or "Output".
    std::string_view kind() const { return cli::row_of(resource_kind()).manifest_kind; }
    const std::string& name() const;
    // The owning tenant; none for a tenant manifest.
    const std::string* tenant() const;
};

static_assert(std::variant_size_v<decltype(Manifest::value)> == cli::RESOURCE_KIND_COUNT);

// A failure to read one manifest document. `message` carries no position; `position` is within
// the document's text, `excerpt` the line there and a caret under the column.
struct ReadFailure {
    std::string message;
    codec::Position position;
    std::string excerpt;
};

// Reads one manifest from the text of one YAML document (a leading byte-order mark skipped).
std::expected<Manifest, ReadFailure> deserialize(std::string_view document);

// The writers of a manifest; a failure carries the writer's message.
std::expected<std::string, std::string> to_yaml(const Manifest& manifest);
std::expected<std::string, std::string> to_json(const Manifest& manifest);
std::expected<std::string, std::string> to_json(const std::vector<Manifest>& manifests);

}  // namespace zinthctl::manifest

namespace codec {

template <>
struct Schema<zinthctl::manifest::TenantManifest>
    : Record<zinthctl::manifest::TenantManifest, "TenantManifest",
             F<"name", &zinthctl::manifest::TenantManifest::name>,
             F<"displayName", &zinthctl::manifest::TenantManifest::display_name>,
             F<"active", &zinthctl::manifest::TenantManifest::active>> {};

template <>
struct Schema<zinthctl::manifest::DataSourceManifest>
    : Record<zinthctl::manifest::DataSourceManifest, "DataSourceManifest",
             F<"name", &zinthctl::manifest::DataSourceManifest::name>,
             F<"tenant", &zinthctl::manifest::DataSourceManifest::tenant>,
             F<"config", &zinthctl::manifest::DataSourceManifest::config>> {};

template <>
struct Schema<zinthctl::manifest::DataViewManifest>
    : Record<zinthctl::manifest::DataViewManifest, "DataViewManifest",
             F<"name", &zinthctl::manifest::DataViewManifest::name>,
             F<"tenant", &zinthctl::manifest::DataViewManifest::tenant>,
             F<"definition", &zinthctl::manifest::DataViewManifest::definition>> {};

template <>
struct Schema<zinthctl::manifest::OutputManifest>
    : Record<zinthctl::manifest::OutputManifest, "OutputManifest",
             F<"name", &zinthctl::manifest::OutputManifest::name>,
             F<"tenant", &zinthctl::manifest::OutputManifest::tenant>,
             F<"config", &zinthctl::manifest::OutputManifest::config>> {};

// Tagged internally: "kind" stands in the record's own mapping (first when written, anywhere
// when read), or leads the list of the record's field values.
template <>
struct Schema<zinthctl::manifest::Manifest> {
    static void write(const zinthctl::manifest::Manifest& value, Writer& out);
    static Read<zinthctl::manifest::Manifest> read(ValueRef value, const ReadContext& ctx);
    static void expecting(std::string& out) { out += "internally tagged enum Manifest"; }
    template <class M, class F>
    static void children(M& value, F&& f) {
        std::visit([&](auto& record) { f(record); }, value.value);
    }
};

}  // namespace codec
