/*
 * Lays out bordered text tables in two passes: one over all rows to find the column widths, then
 * one to print them. TableWriter keeps only titles, widths and the finished border between the
 * passes, so callers must supply the same rows twice, and call start between measuring and
 * writing. Both passes escape cells in the same way, which keeps measured and printed widths
 * equal. Time stamps for the cells are formatted here as well.
 */
#include "zinthctl/output/tables.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <sstream>

#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/utf8.hpp"

namespace zinthctl::output {

// Decodes with the program's UTF-8 decoder; utf8proc gives each code point's column count.
size_t display_width(std::string_view text) {
    size_t width = 0;
    while (!text.empty()) {
        auto point = zinth_commons::utf8::decode(text);
        // Dropping a single byte lets decoding resume at the next one, so the loop always advances
        // on malformed input.
        if (!point) {  // not UTF-8: one column for the byte
            width += 1;
            text.remove_prefix(1);
            continue;
        }
        auto code_point = static_cast<utf8proc_int32_t>(point->value);
        // A negative width is raised to 0, since cast to size_t it would become a huge number.
        // Zero-width characters add nothing.
        width += static_cast<size_t>(std::max(0, utf8proc_charwidth(code_point)));
        text.remove_prefix(point->length);
    }
    return width;
}

// The number of titles fixes the number of columns. Only views are stored, so the characters of
// the titles must outlive the table.
TableWriter::TableWriter(const std::vector<std::string_view>& titles)
    : titles_(titles), widths_(titles.size(), 0) {
    for (size_t i = 0; i < titles.size(); ++i) widths_[i] = display_width(titles[i]);
}

void TableWriter::measure(const std::vector<std::string>& cells) {
    for (size_t i = 0; i < widths_.size() && i < cells.size(); ++i)
        widths_[i] = std::max(widths_[i], display_width(zinth_commons::printable(cells[i])));
}

void TableWriter::start(std::ostream& out) {
    std::string border(1, '+');
    // The 2 covers the blank on each side of a cell: widths 4 and 6 give "+------+--------+".
    for (size_t width : widths_) border.append(width + 2, '-').push_back('+');
    border_ = std::move(border);
    out << border_;
    write_line(std::vector<std::string>(titles_.begin(), titles_.end()), out);
}

// Cells are escaped here and not in write_line, which also prints the titles and takes its text as
// ready to show.
void TableWriter::write_row(const std::vector<std::string>& cells, std::ostream& out) const {
    std::vector<std::string> shown;
    shown.reserve(cells.size());
    for (const std::string& cell : cells) shown.push_back(zinth_commons::printable(cell));
    write_line(shown, out);
}

// One line of shown cells and the border under it.
void TableWriter::write_line(const std::vector<std::string>& cells, std::ostream& out) const {
    std::string line = "\n|";
    for (size_t i = 0; i < widths_.size(); ++i) {
        line.push_back(' ');
        size_t width = 0;
        // A row shorter than the titles gets blank cells; cells beyond the last column are not
        // printed.
        if (i < cells.size()) {
            line += cells[i];
            width = display_width(cells[i]);
        }
        // The subtraction is unsigned, so a row must have been measured before it is written: a
        // cell wider than its column would wrap it round. In a column of width 4, "ab" is followed
        // by 3 blanks.
        line.append(widths_[i] - width + 1, ' ').push_back('|');
    }
    line += "\n" + border_;
    out << line;
}

std::string render_table(const std::vector<std::string_view>& titles,
                         const std::vector<std::vector<std::string>>& rows) {
    TableWriter table(titles);
    for (const auto& cells : rows) table.measure(cells);
    std::ostringstream out;
    table.start(out);
    for (const auto& cells : rows) table.write_row(cells, out);
    return std::move(out).str();
}

std::vector<std::string> TenantTableRow::cells() const {
    return {name, display_name, active ? "true" : "false", created};
}

std::vector<std::string> OutputTableRow::cells() const {
    return {name, tenant, created};
}

std::vector<std::string> HistoryTableRow::cells() const {
    return {id, operation, created};
}

std::string table_time(const zinth_commons::Instant& instant) {
    // By hand rather than through the C library's broken-down time, which not every year fits.
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day is never negative: one second before 1970
    // gives day -1 and 23:59:59, shown as 1969-12-31 23:59:59.
    const auto day = floor<days>(instant.seconds);
    const year_month_day date(day);
    const hh_mm_ss time(instant.seconds - day);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string described_time(const zinth_commons::Instant& instant) {
    return table_time(instant) + " UTC";
}

}  // namespace zinthctl::output
