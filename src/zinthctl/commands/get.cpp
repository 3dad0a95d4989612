#include "zinthctl/commands/get.hpp"

#include <ostream>
#include <type_traits>
#include <vector>

#include "api_types/records.hpp"
#include "zinthctl/manifest/documents.hpp"
#include "zinthctl/manifest/from_api.hpp"
#include "zinthctl/output/tables.hpp"

namespace zinthctl::commands::get {

namespace {

using manifest::Manifest;
using output::OutputTableRow;
using output::TenantTableRow;

CliError writer_failure(std::string message) {
    return CliError::serialization(std::move(message));
}

// The row record a list of the kind of Record is read as for its table.
template <class Record>
using RowOf = std::conditional_t<std::is_same_v<Record, api_types::TenantResponse>,
                                 api_types::TenantRow, api_types::ResourceRow>;

TenantTableRow table_row(api_types::TenantRow&& row) {
    return {std::move(row.name), std::move(row.display_name), row.active,
            output::table_time(row.created_at)};
}

OutputTableRow table_row(api_types::ResourceRow&& row) {
    return {std::move(row.name), std::move(row.tenant), output::table_time(row.created_at)};
}

// The table of a list read as its rows; each row's texts move into its cells.
template <class Row>
std::expected<void, CliError> print_table(
    std::expected<api_types::ListResponse<Row>, CliError> list, Console& console) {
    if (!list) return std::unexpected(std::move(list.error()));
    std::vector<decltype(table_row(std::move(list->items.front())))> rows;
    rows.reserve(list->items.size());
    for (Row& row : list->items) rows.push_back(table_row(std::move(row)));
    list->items = {};
    output::print_table(rows, console);
    return {};
}

// One resource, always as a manifest: YAML, or indented JSON for both other formats.
template <class Record>
std::expected<void, CliError> print_one(const Record& record, cli::OutputFormat format,
                                        Console& console) {
    const Manifest shown = manifest::from_record(record);
    if (format == cli::OutputFormat::Yaml) {
        auto text = manifest::to_yaml(shown);
        if (!text) return std::unexpected(writer_failure(std::move(text.error())));
        console.out << *text;
        return {};
    }
    auto text = manifest::to_json(shown);
    if (!text) return std::unexpected(writer_failure(std::move(text.error())));
    console.out << *text << '\n';
    return {};
}

template <class Record>
std::expected<void, CliError> print_list(const std::vector<Record>& items, cli::OutputFormat format,
                                         Console& console) {
    switch (format) {
        case cli::OutputFormat::Yaml: {
            // One document at a time: each is printed before the next is made.
            manifest::DocumentJoiner joiner;
            for (const Record& record : items) {
                auto text = manifest::to_yaml(manifest::from_record(record));
                if (!text) return std::unexpected(writer_failure(std::move(text.error())));
                console.out << joiner.next(*text);
            }
            return {};
        }
        case cli::OutputFormat::Json: {
            std::vector<Manifest> manifests;
            manifests.reserve(items.size());
            for (const Record& record : items) manifests.push_back(manifest::from_record(record));
            auto text = manifest::to_json(manifests);
            if (!text) return std::unexpected(writer_failure(std::move(text.error())));
            console.out << *text << '\n';
            return {};
        }
        case cli::OutputFormat::Table:
            break;  // read as rows instead: see run
    }
    return {};
}

// Prints what the request yields: one record, or the items of a list envelope.
template <class Answer>
std::expected<void, CliError> print(std::expected<Answer, CliError> answer,
                                    cli::OutputFormat format, Console& console) {
    if (!answer) return std::unexpected(std::move(answer.error()));
    if constexpr (requires { answer->items; }) {
        return print_list(answer->items, format, console);
    } else {
        return print_one(*answer, format, console);
    }
}

}  // namespace

std::expected<void, CliError> run(api::ZinthClient& client, const cli::Resource& resource,
                                  const std::optional<std::string>& tenant,
                                  cli::OutputFormat output, Console& console) {
    return api::with_record(resource.kind, [&]<class Record>() {
        if (resource.name)
            return print(client.get<Record>(tenant, *resource.name), output, console);
        if (output == cli::OutputFormat::Table)
            return print_table(client.list_rows<RowOf<Record>>(resource.kind, tenant), console);
        return print(client.list<Record>(tenant), output, console);
    });
}

}  // namespace zinthctl::commands::get
