/*
 * Inserts the text as given, adding no newline, then flushes.
 */
#include "zinth_commons/write_line.hpp"

#include <ostream>

namespace zinth_commons {

void write_line(std::ostream& out, std::string_view line) {
    out << line;
    out.flush();
}

}  // namespace zinth_commons
