#include "zinthctl/output/tables.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>

#include "zinth_commons/terminal_text.hpp"
#include "zinth_commons/utf8.hpp"

namespace zinthctl::output {

// Decodes with the program's UTF-8 decoder; utf8proc gives each code point's column count.
size_t display_width(std::string_view text) {
    size_t width = 0;
    while (!text.empty()) {
        auto point = zinth_commons::utf8::decode(text);
        if (!point) {  // not UTF-8: one column for the byte
            width += 1;
            text.remove_prefix(1);
            continue;
        }
        auto code_point = static_cast<utf8proc_int32_t>(point->value);
        width += static_cast<size_t>(std::max(0, utf8proc_charwidth(code_point)));
        text.remove_prefix(point->length);
    }
    return width;
}

std::string render_table(const std::vector<std::string_view>& titles,
                         const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> lines;
    lines.reserve(rows.size() + 1);
    lines.emplace_back(titles.begin(), titles.end());
    for (const auto& row : rows) {
        auto& cells = lines.emplace_back();
        for (const std::string& cell : row) cells.push_back(zinth_commons::printable(cell));
    }
    std::vector<size_t> widths(titles.size(), 0);
    std::vector<std::vector<size_t>> cell_widths;
    for (const auto& cells : lines) {
        auto& measured = cell_widths.emplace_back();
        for (size_t i = 0; i < widths.size(); ++i) {
            measured.push_back(i < cells.size() ? display_width(cells[i]) : 0);
            widths[i] = std::max(widths[i], measured.back());
        }
    }
    std::string border = "+";
    for (size_t width : widths) border.append(width + 2, '-').push_back('+');
    std::string out = border;
    for (size_t r = 0; r < lines.size(); ++r) {
        out += "\n|";
        for (size_t i = 0; i < widths.size(); ++i) {
            out.push_back(' ');
            if (i < lines[r].size()) out += lines[r][i];
            out.append(widths[i] - cell_widths[r][i] + 1, ' ').push_back('|');
        }
        out += "\n" + border;
    }
    return out;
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
