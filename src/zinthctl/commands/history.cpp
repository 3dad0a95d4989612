#include "zinthctl/commands/history.hpp"

#include <ostream>
#include <vector>

#include "api_types/records.hpp"
#include "zinth_commons/try.hpp"
#include "zinthctl/output/records.hpp"
#include "zinthctl/output/tables.hpp"
#include "zinthctl/session.hpp"

namespace zinthctl::commands::history {

std::expected<void, CliError> run(api::ZinthClient& client, cli::ResourceKind kind,
                                  const std::string& name, const std::optional<std::string>& tenant,
                                  cli::OutputFormat output, Console& console) {
    ZINTH_TRY(require_history(kind, "history"));
    auto list = client.list_history(tenant, kind, name);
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
