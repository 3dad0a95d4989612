// The streams every command reads and writes, and whether its status lines are coloured.
#pragma once

#include <iosfwd>

namespace zinthctl {

struct Console {
    std::istream& in;
    std::ostream& out;    // results and success lines
    std::ostream& err;    // notes, prompts and fallbacks; a silent session points it nowhere
    bool colour = false;  // success lines in green (see colour_wanted in output/output.hpp)
    bool out_is_terminal = false;  // `out` is a terminal: nothing raw may reach it
};

}  // namespace zinthctl
