#include "zinthctl/commands/history.hpp"

#include <ostream>
#include <vector>

#include "api_types/records.hpp"
#include "zinthctl/output/records.hpp"
#include "zinthctl/output/tables.hpp"

namespace zinthctl::commands::history {

std::expected<void, CliError> run(api::ZinthClient& client, cli::ResourceKind kind,
                                  const std::string& name, const std::optional<std::string>& tenant,
                                  cli::OutputFormat output, Console& console) {
    if (kind == cli::ResourceKind::Tenants) {
        return std::unexpected(CliError::missing_argument(
            "history is only available for data-sources, data-views, and outputs"));
    }
    auto list = client.list_history(tenant.value_or(""), kind_path(kind), name);
    if (!list) return std::unexpected(std::move(list.error()));
    const auto& entries = list->items;
    auto printed = output::print_as_data(entries, output, console);
    if (!printed) return std::unexpected(printed.error());
    if (*printed) return {};
    std::vector<output::HistoryTableRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) {
        rows.push_back(
            {entry.id.to_string(), entry.operation, output::table_time(entry.created_at)});
    }
    output::print_table(rows, console);
    return {};
}

}  // namespace zinthctl::commands::history
