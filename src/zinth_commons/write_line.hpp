// Lines written whole, for streams that several processes share.
#pragma once

#include <iosfwd>
#include <string_view>

namespace zinth_commons {

// Writes a whole line in one insertion, then flushes: on standard error, which has no
// buffer, that is one write, so the lines of processes sharing it never interleave.
void write_line(std::ostream& out, std::string_view line);

}  // namespace zinth_commons
