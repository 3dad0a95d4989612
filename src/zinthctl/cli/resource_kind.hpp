// The four kinds of server resource and their words: one table that the command table, the
// commands' messages and the API client's paths all read.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zinthctl::cli {

enum class ResourceKind { Tenants, DataSources, DataViews, Outputs };

struct ResourceKindWords {
    ResourceKind kind;
    // The command line's word for the kind, which is also its segment in API paths.
    std::string_view plural;
    // The hidden alias on the command line, and the word of prompts and status lines.
    std::string_view singular;
    // The kind's line in the help of get, describe, delete, history and rollback.
    std::string_view about;
};

// In the order of the enumeration, which is the order of the help and of completion.
inline constexpr ResourceKindWords RESOURCE_KINDS[] = {
    {ResourceKind::Tenants, "tenants", "tenant", "Tenants"},
    {ResourceKind::DataSources, "data-sources", "data-source", "Data sources"},
    {ResourceKind::DataViews, "data-views", "data-view", "Data views"},
    {ResourceKind::Outputs, "outputs", "output", "Outputs"},
};

constexpr const ResourceKindWords& words_of(ResourceKind kind) {
    return RESOURCE_KINDS[static_cast<size_t>(kind)];
}

// "tenant", "data-source", "data-view", "output".
constexpr std::string_view kind_word(ResourceKind kind) {
    return words_of(kind).singular;
}

// "tenants", "data-sources", "data-views", "outputs": the kind's segment in API paths.
constexpr std::string_view kind_path(ResourceKind kind) {
    return words_of(kind).plural;
}

// The plural words, in the order of the kinds.
inline constexpr auto RESOURCE_WORDS = [] {
    std::array<std::string_view, std::size(RESOURCE_KINDS)> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = RESOURCE_KINDS[i].plural;
    return words;
}();

static_assert([] {
    for (size_t i = 0; i < std::size(RESOURCE_KINDS); ++i)
        if (static_cast<size_t>(RESOURCE_KINDS[i].kind) != i) return false;
    return true;
}());

}  // namespace zinthctl::cli
