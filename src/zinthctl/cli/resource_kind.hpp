// The kinds of server resource: one table that the command table, the commands' messages, the
// manifests and the API client's paths all read. What is typed about a kind (its records) is
// in api/resources.hpp, keyed by the same enumeration.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace zinthctl::cli {

enum class ResourceKind { Tenants, DataSources, DataViews, Outputs };

struct ResourceKindRow {
    ResourceKind kind;
    // The command line's word for the kind, which is also its collection segment in API paths.
    std::string_view plural;
    // The hidden alias on the command line, and the word of prompts and status lines.
    std::string_view singular;
    // The kind's line in the help of get, describe, delete, history and rollback.
    std::string_view about;
    // The "kind" of its manifests, and the heading of `describe`.
    std::string_view manifest_kind;
    // Lives inside a tenant: its paths start at the tenant's, and commands resolve a tenant.
    bool tenant_scoped;
    // Keeps a change history, which `history` lists and `rollback` restores.
    bool has_history;
};

// In the order of the enumeration, which is the order of the help and of completion.
inline constexpr ResourceKindRow RESOURCE_KINDS[] = {
    {ResourceKind::Tenants, "tenants", "tenant", "Tenants", "Tenant", false, false},
    {ResourceKind::DataSources, "data-sources", "data-source", "Data sources", "DataSource", true,
     true},
    {ResourceKind::DataViews, "data-views", "data-view", "Data views", "DataView", true, true},
    {ResourceKind::Outputs, "outputs", "output", "Outputs", "Output", true, true},
};

inline constexpr size_t RESOURCE_KIND_COUNT = std::size(RESOURCE_KINDS);

constexpr const ResourceKindRow& row_of(ResourceKind kind) {
    return RESOURCE_KINDS[static_cast<size_t>(kind)];
}

// "tenant", "data-source", "data-view", "output".
constexpr std::string_view kind_word(ResourceKind kind) {
    return row_of(kind).singular;
}

// A column of the table, in the order of the kinds.
template <auto Column>
inline constexpr auto RESOURCE_COLUMN = [] {
    std::array<std::remove_cvref_t<decltype(RESOURCE_KINDS[0].*Column)>, RESOURCE_KIND_COUNT> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = RESOURCE_KINDS[i].*Column;
    return out;
}();

// The plural words: "tenants", "data-sources", "data-views", "outputs".
inline constexpr auto RESOURCE_WORDS = RESOURCE_COLUMN<&ResourceKindRow::plural>;

static_assert([] {
    for (size_t i = 0; i < RESOURCE_KIND_COUNT; ++i)
        if (static_cast<size_t>(RESOURCE_KINDS[i].kind) != i) return false;
    return true;
}());

}  // namespace zinthctl::cli
