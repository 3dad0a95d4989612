// The program's printed tables: the bordered table form, and its rows for tenants, the resources
// of a tenant (data sources, data views, outputs) and history entries. Each row holds its cells
// as text, time stamps and ids already formatted.
#pragma once

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "zinth_commons/rfc3339.hpp"
#include "zinthctl/console.hpp"

namespace zinthctl::output {

// A bordered table of the given column titles and rows (each row one cell per title), as the
// program prints every table:
//   +------+--------+
//   | NAME | ACTIVE |
//   +------+--------+
//   | acme | true   |
//   +------+--------+
// Each column is as wide as its widest cell in terminal columns (a double-width character
// counts two) plus a blank on each side; cells are aligned left. Control characters in a cell
// are escaped first, so no cell can move the cursor or break the borders. No final line break.
std::string render_table(const std::vector<std::string_view>& titles,
                         const std::vector<std::vector<std::string>>& rows);

// That table written line by line: the cells of every row are measured first (`measure`), then
// the lines are written (`write_row`), so that no copy of the whole table is held.
class TableWriter {
  public:
    explicit TableWriter(const std::vector<std::string_view>& titles);
    void measure(const std::vector<std::string>& cells);
    // The border and the titles, once every row is measured; then each row in turn.
    void start(std::ostream& out);
    void write_row(const std::vector<std::string>& cells, std::ostream& out) const;

  private:
    std::vector<std::string_view> titles_;
    std::vector<size_t> widths_;
    std::string border_;
    void write_line(const std::vector<std::string>& cells, std::ostream& out) const;
};

// The number of terminal columns the UTF-8 text takes.
size_t display_width(std::string_view text);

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

// Writes the table of the rows, a header line of the row type's titles first, to `out`.
template <class Row>
void write_rows(const std::vector<Row>& rows, std::ostream& out) {
    TableWriter table(std::vector<std::string_view>(Row::TITLES.begin(), Row::TITLES.end()));
    for (const Row& row : rows) table.measure(row.cells());
    table.start(out);
    for (const Row& row : rows) table.write_row(row.cells(), out);
}

// The same table as a text.
template <class Row>
std::string render_rows(const std::vector<Row>& rows) {
    std::ostringstream out;
    write_rows(rows, out);
    return std::move(out).str();
}

// The table of the rows and a line break on the console, or "No resources found." when there
// are none.
template <class Row>
void print_table(const std::vector<Row>& rows, Console& console) {
    if (rows.empty()) {
        console.out << "No resources found.\n";
        return;
    }
    write_rows(rows, console.out);
    console.out << '\n';
}

// "YYYY-MM-DD HH:MM:SS" in UTC, the fraction of a second dropped: the time of a table cell.
std::string table_time(const zinth_commons::Instant& instant);

// The same followed by " UTC": the time of a described record.
std::string described_time(const zinth_commons::Instant& instant);

}  // namespace zinthctl::output
