// The one UTF-8 decoder of the program: one sequence at a time, with where and why it stops
// being UTF-8. The text readers and writers use it directly, and zinth_commons::utf8 builds
// validation, lossy conversion and trimming on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codec/text_word.hpp"

namespace codec::utf8 {

// One sequence decoded, or where it stopped being UTF-8.
struct Decoded {
    uint32_t code_point = 0;
    // The sequence's length (1 to 4), or 0 when it is not UTF-8.
    uint8_t length = 0;
    // Where length is 0: the bytes of the sequence that were valid before the one that is not
    // (its lead included; 0 when the lead cannot start a sequence), or, where `incomplete`,
    // all the bytes left.
    uint8_t valid = 0;
    // The text ends inside a sequence that was valid so far.
    bool incomplete = false;
};

// The sequence at `p`, of which `left` bytes (at least one) are available. UTF-8 here has no
// surrogates, no overlong forms and nothing beyond U+10FFFF.
inline Decoded decode(const unsigned char* p, size_t left) {
    unsigned char lead = p[0];
    if (lead < 0x80) return {lead, 1, 1, false};
    uint8_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
    if (length == 0) return {};
    // The byte after the lead has a narrower range where the lead would otherwise give an
    // overlong form, a surrogate or a value beyond U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    uint32_t code_point = lead & (0x7F >> length);
    for (uint8_t k = 1; k < length; ++k) {
        if (k >= left) return {0, 0, k, true};
        unsigned char byte = p[k];
        bool fits = k == 1 ? byte >= low && byte <= high : (byte & 0xC0) == 0x80;
        if (!fits) return {0, 0, k, false};
        code_point = code_point << 6 | (byte & 0x3F);
    }
    return {code_point, length, length, false};
}

// How many bytes from `p` on, of `left`, are ASCII, counted in whole eight-byte words: texts
// are mostly ASCII, and a word of it needs no decoding.
inline size_t ascii_words(const unsigned char* p, size_t left) {
    size_t i = 0;
    for (uint64_t word; left - i >= sizeof word; i += sizeof word) {
        std::memcpy(&word, p + i, sizeof word);
        if ((word & detail::HIGHS) != 0) break;
    }
    return i;
}

// Whether `byte` continues a sequence rather than starting one.
inline bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The sequence at byte `i` of `text`: its length, with its code point in `code_point`, or 0
// when the bytes there are not UTF-8.
inline size_t decode_at(std::string_view text, size_t i, uint32_t& code_point) {
    Decoded d = decode(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i);
    code_point = d.code_point;
    return d.length;
}

// Writes a code point (at most U+10FFFF, no surrogate) as UTF-8 at `out`; returns the bytes
// written.
inline size_t encode(char* out, uint32_t code_point) {
    auto byte = [](uint32_t b) { return static_cast<char>(b); };
    if (code_point < 0x80) {
        out[0] = byte(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = byte(0xC0 | (code_point >> 6));
        out[1] = byte(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = byte(0xE0 | (code_point >> 12));
        out[1] = byte(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = byte(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (code_point >> 18));
    out[1] = byte(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = byte(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = byte(0x80 | (code_point & 0x3F));
    return 4;
}

}  // namespace codec::utf8
