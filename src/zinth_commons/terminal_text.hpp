// Text from outside the program (a server, a file) made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace zinth_commons {

// The text with every C0 control character, DEL and every C1 control character escaped
// ("\n", "\t", "\r", "\x1b", "\u{9b}"), so that it cannot move the cursor, change colours or
// send the terminal commands. Bytes that are not UTF-8 pass unchanged.
std::string printable(std::string_view text);

}  // namespace zinth_commons
