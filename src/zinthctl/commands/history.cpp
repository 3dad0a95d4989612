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
    if (output != cli::OutputFormat::Table) {
        auto list = client.list_history(tenant, kind, name);
        if (!list) return std::unexpected(std::move(list.error()));
        // History entries hold no secret: they are printed as they are written.
        auto printed = output::stream_as_data(list->items, output, console);
        if (!printed) return std::unexpected(printed.error());
        return {};
    }
    // The table reads only what it prints: the changed values are skipped unread.
    auto list = client.list_history_rows(tenant, kind, name);
    if (!list) return std::unexpected(std::move(list.error()));
    std::vector<output::HistoryTableRow> rows;
    rows.reserve(list->items.size());
    for (auto& entry : list->items) {
        rows.push_back({entry.id.to_string(), std::move(entry.operation),
                        output::table_time(entry.created_at)});
    }
    output::print_table(rows, console);
    return {};
}

}  // namespace zinthctl::commands::history
