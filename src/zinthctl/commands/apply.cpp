#include "zinthctl/commands/apply.hpp"

#include <fmt/format.h>

#include <ostream>
#include <vector>

#include "api_types/records.hpp"
#include "zinth_commons/terminal_text.hpp"
#include "zinthctl/cli/resource_kind.hpp"
#include "zinthctl/manifest/documents.hpp"
#include "zinthctl/output/output.hpp"

namespace zinthctl::commands::apply {

namespace {

using manifest::DataSourceManifest;
using manifest::DataViewManifest;
using manifest::Manifest;
using manifest::OutputManifest;
using manifest::TenantManifest;
using zinth_commons::printable;

// "tenant", "data-source", ...: the manifest kinds stand in the order of the resource kinds.
std::string_view word_of(const Manifest& manifest) {
    return kind_word(static_cast<cli::ResourceKind>(manifest.value.index()));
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
std::expected<std::string, CliError> apply_tenant(api::ZinthClient& client, TenantManifest tenant) {
    auto found = client.get_tenant(tenant.name);
    if (found) {
        auto updated = client.update_tenant(
            tenant.name,
            api_types::UpdateTenantRequest{std::move(tenant.display_name), tenant.active});
        if (!updated) return std::unexpected(std::move(updated.error()));
        return "configured";
    }
    if (!api::is_not_found(found.error())) return std::unexpected(std::move(found.error()));
    auto created = client.create_tenant(
        api_types::CreateTenantRequest{tenant.name, std::move(tenant.display_name)});
    if (!created) return std::unexpected(std::move(created.error()));
    if (tenant.active == false) {
        auto updated =
            client.update_tenant(tenant.name, api_types::UpdateTenantRequest{std::nullopt, false});
        if (!updated) return std::unexpected(std::move(updated.error()));
    }
    return "created";
}

// A resource of a tenant: replaced when it exists ("unchanged" when the server kept its
// update time), otherwise created.
template <class Get, class Create, class Replace>
std::expected<std::string, CliError> apply_scoped(Get get, Create create, Replace replace) {
    auto found = get();
    if (found) {
        auto replaced = replace();
        if (!replaced) return std::unexpected(std::move(replaced.error()));
        return replaced->updated_at == found->updated_at ? "unchanged" : "configured";
    }
    if (!api::is_not_found(found.error())) return std::unexpected(std::move(found.error()));
    auto created = create();
    if (!created) return std::unexpected(std::move(created.error()));
    return "created";
}

std::expected<std::string, CliError> apply_record(api::ZinthClient& client,
                                                  DataSourceManifest&& source) {
    return apply_scoped([&] { return client.get_data_source(source.tenant, source.name); },
                        [&] {
                            return client.create_data_source(
                                source.tenant, api_types::CreateDataSourceRequest{
                                                   source.name, std::move(source.config)});
                        },
                        [&] {
                            return client.replace_data_source(
                                source.tenant, source.name,
                                api_types::ReplaceDataSourceRequest{std::move(source.config)});
                        });
}

std::expected<std::string, CliError> apply_record(api::ZinthClient& client,
                                                  DataViewManifest&& view) {
    return apply_scoped([&] { return client.get_data_view(view.tenant, view.name); },
                        [&] {
                            return client.create_data_view(
                                view.tenant, api_types::CreateDataViewRequest{
                                                 view.name, std::move(view.definition)});
                        },
                        [&] {
                            return client.replace_data_view(
                                view.tenant, view.name,
                                api_types::ReplaceDataViewRequest{std::move(view.definition)});
                        });
}

std::expected<std::string, CliError> apply_record(api::ZinthClient& client, OutputManifest&& out) {
    return apply_scoped(
        [&] { return client.get_output(out.tenant, out.name); },
        [&] {
            return client.create_output(
                out.tenant, api_types::CreateOutputRequest{out.name, std::move(out.config)});
        },
        [&] {
            return client.replace_output(out.tenant, out.name,
                                         api_types::ReplaceOutputRequest{std::move(out.config)});
        });
}

std::expected<std::string, CliError> apply_record(api::ZinthClient& client,
                                                  TenantManifest&& tenant) {
    return apply_tenant(client, std::move(tenant));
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
