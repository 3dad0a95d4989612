// The rows of the program's printed tables: tenants, the resources of a tenant (data sources,
// data views, outputs) and history entries. Each row holds its cells as text, time stamps and
// ids already formatted; the bordered form comes from cli::render_table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "zinth_commons/rfc3339.hpp"
#include "zinthctl/cli/render.hpp"

namespace zinthctl::output {

struct TenantTableRow {
    static constexpr std::array<std::string_view, 4> TITLES = {"NAME", "DISPLAY NAME", "ACTIVE",
                                                               "CREATED"};
    std::string name;
    std::string display_name;
    bool active = false;
    std::string created;

    std::vector<std::string> cells() const;
};

struct OutputTableRow {
    static constexpr std::array<std::string_view, 3> TITLES = {"NAME", "TENANT", "CREATED"};
    std::string name;
    std::string tenant;
    std::string created;

    std::vector<std::string> cells() const;
};

struct HistoryTableRow {
    static constexpr std::array<std::string_view, 3> TITLES = {"ID", "OPERATION", "CREATED"};
    std::string id;
    std::string operation;
    std::string created;

    std::vector<std::string> cells() const;
};

// The table of the rows, a header line of the row type's titles first.
template <class Row>
std::string render_rows(const std::vector<Row>& rows) {
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size());
    for (const Row& row : rows) cells.push_back(row.cells());
    return cli::render_table(std::vector<std::string_view>(Row::TITLES.begin(), Row::TITLES.end()),
                             cells);
}

// "YYYY-MM-DD HH:MM:SS" in UTC, the fraction of a second dropped: the time of a table cell.
std::string table_time(const zinth_commons::Instant& instant);

// The same followed by " UTC": the time of a described record.
std::string described_time(const zinth_commons::Instant& instant);

}  // namespace zinthctl::output
