// UTF-8 validation with the error texts the program shows for bytes that are not UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zinth_commons::utf8 {

// Where a byte string stops being UTF-8. `error_length` is the length of the invalid
// sequence (its maximal valid prefix plus one, 1 to 3), or none when the text ends inside
// a sequence that was valid so far.
struct Utf8Error {
    size_t valid_up_to = 0;
    std::optional<size_t> error_length;

    // "invalid utf-8 sequence of N bytes from index I" or
    // "incomplete utf-8 byte sequence from index I".
    std::string message() const;

    bool operator==(const Utf8Error&) const = default;
};

// None when the whole text is valid UTF-8 (no surrogates, no overlong forms, at most
// U+10FFFF).
std::optional<Utf8Error> validate(std::string_view bytes);

}  // namespace zinth_commons::utf8
