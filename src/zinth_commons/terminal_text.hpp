// Text from a server or a token, made safe to show to a person on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zinth_commons {

// The text with every control character escaped, so that nothing it holds can move the
// cursor, set the window title or fake a line of output: line feed, carriage return, tab
// and NUL as \n, \r, \t, \0; the other C0 controls, DEL, the C1 controls (U+0080 to
// U+009F), the line and paragraph separators (U+2028, U+2029) and the bidirectional
// formatting characters that reorder what is shown (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) as \u{XX} with the code point in
// lower-case hexadecimal; a byte that is not part of valid UTF-8 as \x{XX}. Everything
// else, backslashes included, stays as it is.
std::string printable(std::string_view text);

// How many bytes of a text from outside (a URL, a redirect's Location, an error body) a
// message quotes: room for a long URL or a server's error sentence, while one message stays a
// few lines on a terminal.
inline constexpr size_t QUOTED_TEXT_LIMIT = 400;

// The text itself when it has at most `limit` bytes. A longer one is cut to at most `limit`
// bytes, never inside a UTF-8 sequence, and marked with "… (N bytes cut)", N the bytes
// left out, so that a reader knows the message does not show all of it.
std::string shortened(std::string_view text, size_t limit = QUOTED_TEXT_LIMIT);

}  // namespace zinth_commons
