#include "zinthctl/commands/apply.hpp"

#include <fmt/format.h>

#include <ostream>
#include <utility>
#include <vector>

#include "api_types/records.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinthctl/cli/resource_kind.hpp"
#include "zinthctl/manifest/documents.hpp"
#include "zinthctl/output/output.hpp"

namespace zinthctl::commands::apply {

namespace {

using manifest::Manifest;
using manifest::TenantManifest;
using zinth_commons::printable;

// The manifests stand in the order of the kinds, each naming the record of its kind.
static_assert([]<size_t... I>(std::index_sequence<I...>) {
    using Variant = decltype(Manifest::value);
    return ((api::Resource<typename std::variant_alternative_t<I, Variant>::Record>::KIND ==
             static_cast<cli::ResourceKind>(I)) &&
            ...);
}(std::make_index_sequence<cli::RESOURCE_KIND_COUNT>()));

// "tenant", "data-source", ...
std::string_view word_of(const Manifest& manifest) {
    return kind_word(manifest.resource_kind());
}

// The dry run's line for one manifest.
std::string planned(const Manifest& manifest) {
    const std::string_view word = word_of(manifest);
    if (const std::string* tenant = manifest.tenant()) {
        return fmt::format("  {}/{} in tenant/{} (create-or-update)", word,
                           printable(manifest.name()), printable(*tenant));
    }
    return fmt::format("  {}/{} (create-or-update)", word, printable(manifest.name()));
}

std::expected<void, CliError> dry_run(std::string_view text, Console& console) {
    // Only the listing is kept: a large file's configurations are dropped as soon as they
    // have been read.
    std::vector<std::string> lines;
    auto read = manifest::read_manifests(
        text, [&](Manifest&& manifest) { lines.push_back(planned(manifest)); });
    if (!read) return std::unexpected(read.error());
    console.out << fmt::format("Dry run \u2014 {} manifest(s) parsed:\n", lines.size());
    for (const std::string& line : lines) console.out << line << '\n';
    return {};
}

// A tenant: updated when it exists, otherwise created, and then set inactive when the
// manifest says so.
std::expected<std::string, CliError> apply_record(api::ZinthClient& client,
                                                  TenantManifest&& tenant) {
    using api_types::TenantResponse;
    auto found = client.get<TenantResponse>(std::nullopt, tenant.name);
    if (found) {
        auto updated = client.replace<TenantResponse>(
            std::nullopt, tenant.name,
            api_types::UpdateTenantRequest{std::move(tenant.display_name), tenant.active});
        if (!updated) return std::unexpected(std::move(updated.error()));
        return "configured";
    }
    if (!api::is_not_found(found.error())) return std::unexpected(std::move(found.error()));
    auto created = client.create<TenantResponse>(
        std::nullopt, api_types::CreateTenantRequest{tenant.name, std::move(tenant.display_name)});
    if (!created) return std::unexpected(std::move(created.error()));
    if (tenant.active == false) {
        auto updated = client.replace<TenantResponse>(
            std::nullopt, tenant.name, api_types::UpdateTenantRequest{std::nullopt, false});
        if (!updated) return std::unexpected(std::move(updated.error()));
    }
    return "created";
}

// A resource of a tenant: replaced when it exists ("unchanged" when the server kept its
// update time), otherwise created. Its manifest holds the name, the tenant and the body
// (a configuration or a definition) that the requests carry.
template <class ScopedManifest>
std::expected<std::string, CliError> apply_record(api::ZinthClient& client,
                                                  ScopedManifest&& manifest) {
    using Record = typename ScopedManifest::Record;
    auto& [name, tenant, body] = manifest;
    auto found = client.get<Record>(tenant, name);
    if (found) {
        auto replaced =
            client.replace<Record>(tenant, name, api::ReplaceOf<Record>{std::move(body)});
        if (!replaced) return std::unexpected(std::move(replaced.error()));
        return replaced->updated_at == found->updated_at ? "unchanged" : "configured";
    }
    if (!api::is_not_found(found.error())) return std::unexpected(std::move(found.error()));
    auto created = client.create<Record>(tenant, api::CreateOf<Record>{name, std::move(body)});
    if (!created) return std::unexpected(std::move(created.error()));
    return "created";
}

}  // namespace

std::expected<void, CliError> run(api::ZinthClient& client, const std::string& file, bool dry_run,
                                  Console& console) {
    auto text = manifest::read_input(file, console.in);
    if (!text) return std::unexpected(text.error());
    if (dry_run) return apply::dry_run(*text, console);

    std::vector<Manifest> manifests;
    auto read = manifest::read_manifests(
        *text, [&](Manifest&& manifest) { manifests.push_back(std::move(manifest)); });
    if (!read) return std::unexpected(read.error());
    std::string().swap(*text);

    for (Manifest& manifest : manifests) {
        const std::string shown =
            fmt::format("{}/{}", word_of(manifest), printable(manifest.name()));
        auto outcome =
            std::visit([&](auto&& record) { return apply_record(client, std::move(record)); },
                       std::move(manifest.value));
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        output::print_success(console, fmt::format("{} {}", shown, *outcome));
    }
    return {};
}

}  // namespace zinthctl::commands::apply
