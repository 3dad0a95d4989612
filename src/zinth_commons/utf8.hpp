// UTF-8 services on the program's one decoder (codec/utf8.hpp): validation with the error
// texts shown for bytes that are not UTF-8, lossy conversion, code point decoding and Unicode
// white-space trimming.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The message of a read that met bytes which are not UTF-8 (a file, standard input, an
// answer typed at a prompt).
inline constexpr std::string_view INVALID_UTF8_STREAM = "stream did not contain valid UTF-8";

// None when the whole text is valid UTF-8 (no surrogates, no overlong forms, at most
// U+10FFFF).
std::optional<Utf8Error> validate(std::string_view bytes);

bool is_valid(std::string_view bytes);

// The text with each invalid sequence replaced by U+FFFD: one mark for each maximal prefix of
// a sequence that was valid so far, or for a byte that cannot start one (the Unicode
// "maximal subpart" rule).
std::string lossy(std::string_view bytes);

// One code point and the bytes it took.
struct CodePoint {
    uint32_t value = 0;
    size_t length = 0;
};

// The code point at the start of `bytes`, or none when they do not start with a valid
// sequence.
std::optional<CodePoint> decode(std::string_view bytes);

// True for the code points with the Unicode White_Space property.
bool is_white_space(uint32_t code_point);

// The length of the UTF-8 byte-order mark (EF BB BF) the text starts with: 3, or 0 when it
// has none. Readers skip it, as an editor may write one before the first line.
size_t byte_order_mark_length(std::string_view text);

// The valid UTF-8 text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace zinth_commons::utf8
