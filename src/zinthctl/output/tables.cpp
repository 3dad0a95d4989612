#include "zinthctl/output/tables.hpp"

#include <fmt/format.h>

namespace zinthctl::output {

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
